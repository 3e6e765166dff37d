// What both programs' pages share: the Module object that the program's
// script reads, the download of the program with its progress bar, the lines
// that say what happened (ended, failed, opened from the disk), the offline
// copy (a service worker) and the focus rules around the canvas.
"use strict";

const lyranPage = {
  name: "",
  // Resolves once the service worker has every file of the page in its cache.
  offlineReady: null,
};

function lyranElement(id) {
  return document.getElementById(id);
}

// A line that stays until the next one: what went wrong and what to do. With
// restart set it offers a button that starts the program again.
function lyranNotice(text, restart) {
  const notice = lyranElement("notice");
  if (!notice) {
    return;
  }
  notice.replaceChildren();
  if (!text) {
    notice.hidden = true;
    return;
  }
  const line = document.createElement("span");
  line.textContent = text;
  notice.appendChild(line);
  if (restart) {
    const again = document.createElement("button");
    again.type = "button";
    again.textContent = "Start again";
    again.addEventListener("click", function () {
      location.reload();
    });
    notice.appendChild(again);
  }
  notice.hidden = false;
}

function lyranProgress(loaded, total) {
  const bar = lyranElement("progress");
  const label = lyranElement("progress-label");
  if (!bar) {
    return;
  }
  bar.parentElement.hidden = false;
  if (total > 0) {
    bar.max = total;
    bar.value = Math.min(loaded, total);
  } else {
    bar.removeAttribute("value");
  }
  label.textContent = "Downloading " + lyranPage.name + ": " + Math.round(loaded / 1024) +
    (total > 0 ? " of " + Math.round(total / 1024) : "") + " kB";
}

function lyranProgressDone() {
  const bar = lyranElement("progress");
  if (bar) {
    bar.parentElement.hidden = true;
  }
}

// Downloads a file, counting its bytes on the progress bar. A failure names
// the file and the reason.
async function lyranDownload(url) {
  let response;
  try {
    response = await fetch(url, {credentials: "same-origin"});
  } catch (error) {
    throw new Error(url + " could not be downloaded (" + error.message + ")");
  }
  if (!response.ok) {
    throw new Error(url + " could not be downloaded (" + response.status + " " +
                    response.statusText + ")");
  }
  const total = Number(response.headers.get("Content-Length")) || 0;
  if (!response.body || !response.body.getReader) {
    return new Uint8Array(await response.arrayBuffer());
  }
  const reader = response.body.getReader();
  const pieces = [];
  let loaded = 0;
  lyranProgress(0, total);
  for (;;) {
    const piece = await reader.read();
    if (piece.done) {
      break;
    }
    pieces.push(piece.value);
    loaded += piece.value.length;
    lyranProgress(loaded, total);
  }
  const bytes = new Uint8Array(loaded);
  let at = 0;
  for (const piece of pieces) {
    bytes.set(piece, at);
    at += piece.length;
  }
  return bytes;
}

function lyranFailed(text) {
  document.body.classList.add("no-program");
  lyranProgressDone();
  lyranElement("status").textContent = "";
  lyranNotice(text, true);
}

function lyranModule(name, extra) {
  lyranPage.name = name;
  const status = lyranElement("status");
  const module = {
    canvas: lyranElement("screen"),
    preRun: [],
    print: function (text) {
      console.log(text);
    },
    printErr: function (text) {
      console.error(text);
    },
    setStatus: function (text) {
      // The runtime's own progress lines for its data file.
      const data = /\((\d+)\/(\d+)\)/.exec(text || "");
      if (data) {
        return;
      }
      status.textContent = text;
    },
    onRuntimeInitialized: function () {
      lyranProgressDone();
      status.textContent = "";
    },
    onExit: function () {
      module.lyranEnded = true;
      status.textContent = "";
      lyranNotice(name + " has ended. Reload the page to start it again.", true);
    },
    onAbort: function () {
      module.lyranEnded = true;
      status.textContent = "";
      lyranNotice(name + " stopped with an error. Reload the page to start it again.", true);
    },
    // The program's code, downloaded with a progress bar.
    instantiateWasm: function (imports, receive) {
      lyranDownload(name + ".wasm").then(function (bytes) {
        return WebAssembly.instantiate(bytes, imports);
      }).then(function (result) {
        receive(result.instance, result.module);
      }, function (error) {
        lyranFailed(name + " could not start: " + error.message +
                    ". Check the connection to the server, then start again.");
      });
      return {};
    },
  };
  status.textContent = "Loading " + name + "...";
  return Object.assign(module, extra || {});
}

// Starts the program: its script is added to the page unless the page was
// opened from the disk, where the browser lets it read none of its files.
function lyranStart(name) {
  if (location.protocol == "file:") {
    document.body.classList.add("no-program");
    lyranElement("status").textContent = "";
    lyranNotice(name + " cannot run from a page opened from the disk: the browser does not " +
                "let it read its own files there. Serve the folder instead: in the folder " +
                "that holds build-web run  python3 -m http.server -d build-web  and open " +
                "http://localhost:8000/" + name + ".html");
    return;
  }
  const script = document.createElement("script");
  script.src = name + ".js";
  script.addEventListener("error", function () {
    lyranFailed(name + ".js could not be downloaded. Check the connection to the server, " +
                "then start again.");
  });
  document.body.appendChild(script);
}

// A failure while the program loads (its data file, say) says so in the page.
window.addEventListener("error", function (event) {
  if (typeof Module == "object" && Module.lyran && Module.lyran.paints > 0) {
    return;
  }
  const text = String(event.message || "").replace(/^Uncaught (Error: )?/, "");
  if (/NetworkError|could not be downloaded/.test(text)) {
    lyranFailed(lyranPage.name + " could not start: " + text +
                ". Check the connection to the server, then start again.");
  }
});

// The page keeps working without the server once it has loaded: a service
// worker keeps a copy of every file (where the browser allows one: a page
// served from localhost or over https).
if ("serviceWorker" in navigator && location.protocol != "file:") {
  lyranPage.offlineReady = navigator.serviceWorker.register("sw.js").then(function () {
    return navigator.serviceWorker.ready;
  }).then(function (registration) {
    return new Promise(function (resolve) {
      const worker = registration.active;
      const channel = new MessageChannel();
      channel.port1.onmessage = function (event) {
        resolve(event.data);
      };
      worker.postMessage("cached?", [channel.port2]);
    });
  }).catch(function (error) {
    console.warn("no offline copy: " + error.message);
    return false;
  });
}

// Keys go to the program while the canvas (or nothing) has the focus; a click
// on the canvas gives it the focus, and so does the page as it opens.
document.addEventListener("DOMContentLoaded", function () {
  const canvas = lyranElement("screen");
  canvas.addEventListener("pointerdown", function () {
    canvas.focus({preventScroll: true});
  });
  canvas.focus({preventScroll: true});
});

// A button pressed with the mouse or a finger hands the keys back to the
// program; pressed from the keyboard it keeps the focus.
function lyranAfterClick(event) {
  if (event.detail > 0) {
    lyranElement("screen").focus({preventScroll: true});
  }
}
