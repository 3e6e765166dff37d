// skyplot's page around the program: the chart folder kept in the browser's
// storage, "Open chart", the list of stored files, the question before a
// changed lettering would be lost, and the chart's page to print.
"use strict";

// The charts, their letterings and the BMP pictures live in /charts, kept in
// the browser's storage (IDBFS): loaded before the program starts, written
// back whenever the program waits for a key and whenever it saves a lettering.
const chartFolder = "/charts";
// A write into the browser's storage that takes longer than this is taken as
// failed, so that the program never waits on it for long (a nearly full
// storage can leave a write unanswered for minutes). While such a write is
// still out, further writes fail at once.
const keepLimitMs = 3000;
// Whether a write is waiting or running.
let syncing = false;
let keepsPending = 0;
let keepQueue = Promise.resolve();
let keepsOut = 0;
let keepStuck = false;
let storageTrouble = "";

// Why a write into the browser's storage failed: 1 the storage is full
// (or the browser allows this page no more), 2 anything else.
function keepFailureOf(error) {
  const text = String((error && (error.name + " " + error.message)) || error);
  return /quota|full|space/i.test(text) ? 1 : 2;
}

function keepOnce() {
  return new Promise(function (resolve) {
    if (keepStuck) {
      resolve(2);
      return;
    }
    ++keepsOut;
    let answered = false;
    const timer = setTimeout(function () {
      keepStuck = true;
      console.error("skyplot: the browser's storage did not answer in " + keepLimitMs / 1000 +
                    " s");
      answered = true;
      resolve(2);
    }, keepLimitMs);
    const finish = function (error) {
      if (--keepsOut == 0) {
        keepStuck = false;
      }
      if (answered) {
        return;
      }
      answered = true;
      clearTimeout(timer);
      if (error) {
        console.error("skyplot: cannot keep the charts in the browser's storage", error);
      }
      resolve(error ? keepFailureOf(error) : 0);
    };
    try {
      FS.syncfs(false, finish);
    } catch (error) {
      finish(error);
    }
  });
}

// Writes the chart folder into the browser's storage: resolves to 0 when it
// is there, 1 when the storage is full, 2 when it failed otherwise. The
// writes take turns.
function keepFiles() {
  ++keepsPending;
  syncing = true;
  const run = keepQueue.then(keepOnce);
  keepQueue = run;
  return run.then(function (result) {
    if (--keepsPending == 0 && !idleKeep) {
      syncing = false;
    }
    showStorageTrouble(result);
    return result;
  });
}

// The idle write after each key: one is enough while one is waiting its turn.
let idleKeep = null;
function keepFilesWhenIdle() {
  if (!idleKeep) {
    syncing = true;
    idleKeep = keepQueue.then(function () {
      idleKeep = null;
      return keepFiles();
    });
  }
}

function showStorageTrouble(result) {
  const text = result == 0 ? "" : result == 1 ?
    "The browser's storage for this page is full: the last changes are not kept. " +
    "Remove charts or pictures you no longer need (Files)." :
    "The browser's storage did not take the last changes (it did not answer in time, " +
    "which a nearly full disk does).";
  if (text != storageTrouble) {
    storageTrouble = text;
    lyranNotice(text);
  }
}

function storedNames() {
  return FS.readdir(chartFolder).filter(function (name) {
    return /\.(cht|bmp)$/i.test(name) &&
           FS.isFile(FS.stat(chartFolder + "/" + name).mode);
  }).sort();
}

function saveToDisk(name, type) {
  const data = FS.readFile(chartFolder + "/" + name);
  const save = document.createElement("a");
  save.href = URL.createObjectURL(new Blob([data], {type: type}));
  save.download = name;
  document.body.appendChild(save);
  save.click();
  save.remove();
  setTimeout(function () {
    URL.revokeObjectURL(save.href);
  }, 1000);
}

// A link per BMP picture in the chart folder, which saves it on the user's
// disk, and a row per stored file in the Files list.
function listFiles() {
  const names = storedNames();
  const pictures = names.filter(function (name) {
    return /\.bmp$/i.test(name);
  });
  const downloads = lyranElement("downloads");
  const shown = Array.from(downloads.children).map(function (link) {
    return link.dataset.name;
  });
  if (shown.join("/") != pictures.join("/")) {
    downloads.replaceChildren();
    for (const name of pictures) {
      const link = document.createElement("a");
      link.textContent = "Download " + name;
      link.dataset.name = name;
      link.href = "#";
      link.addEventListener("click", function (event) {
        event.preventDefault();
        lyranAfterClick(event);
        saveToDisk(name, "image/bmp");
      });
      downloads.appendChild(link);
    }
  }
  const list = lyranElement("file-list");
  if (list.dataset.names == names.join("/")) {
    return;
  }
  list.dataset.names = names.join("/");
  list.replaceChildren();
  for (const name of names) {
    const row = document.createElement("li");
    const label = document.createElement("span");
    const size = FS.stat(chartFolder + "/" + name).size;
    label.textContent = name + " (" + (size < 1024 ? size + " bytes" :
                                       Math.round(size / 1024) + " kB") + ")";
    const download = document.createElement("button");
    download.type = "button";
    download.textContent = "Download";
    download.setAttribute("aria-label", "Download " + name);
    download.addEventListener("click", function (event) {
      saveToDisk(name, /\.bmp$/i.test(name) ? "image/bmp" : "text/plain");
      lyranAfterClick(event);
    });
    const remove = document.createElement("button");
    remove.type = "button";
    remove.textContent = "Remove";
    remove.className = "remove";
    remove.dataset.name = name;
    remove.setAttribute("aria-label", "Remove " + name);
    remove.addEventListener("click", function () {
      removeFile(name);
    });
    row.append(label, download, remove);
    list.appendChild(row);
  }
}

// ---- the question before a changed lettering is lost ----
//
// Whatever replaces the program's chart list (charts added or removed) starts
// the program again. While the chart on the screen has a lettering that is
// changed and not saved, that waits: the program asks its own question first
// ("save the new lettering?... Y/N", as leaving the chart with Esc does), and
// the change goes ahead once it has been answered.
let waitingChange = null;

function letteringUnsaved() {
  return typeof Module == "object" && Module.lyran && Module.lyran.unsaved;
}

function afterLetteringQuestion(what, change) {
  if (!letteringUnsaved()) {
    change();
    return;
  }
  waitingChange = change;
  const notice = lyranElement("notice");
  lyranNotice("The chart's new lettering is not saved. Answer the program's question " +
              "(Y saves it, N drops it); then " + what + ".");
  const cancel = document.createElement("button");
  cancel.type = "button";
  cancel.textContent = "Cancel";
  cancel.addEventListener("click", function (event) {
    waitingChange = null;
    lyranNotice(storageTrouble);
    lyranAfterClick(event);
  });
  notice.appendChild(cancel);
  lyranElement("screen").focus({preventScroll: true});
  settleLettering();
}

// Runs where the program waits for a key: on the chart screen Esc brings the
// program's question; once the program is back in its list, the change goes
// ahead.
function settleLettering() {
  if (!waitingChange || !Module.lyran || !Module.lyran.waiting) {
    return;
  }
  if (!Module.lyran.unsaved) {
    const change = waitingChange;
    waitingChange = null;
    lyranNotice(storageTrouble);
    change();
  } else if (Module.lyran.waitsAt == "chart") {
    lyranTypeKey("Escape", "Escape");
  }
}

let leavingOnPurpose = false;

function startAgain() {
  leavingOnPurpose = true;
  location.reload();
}

// A reload or a closed tab asks first while a lettering is changed and not
// saved (the browser's own question: a page may not word it).
window.addEventListener("beforeunload", function (event) {
  if (!leavingOnPurpose && letteringUnsaved()) {
    event.preventDefault();
    event.returnValue = "";
    lyranNotice("The chart's new lettering is not saved: leave the chart with Esc and " +
                "answer Y to keep it.");
  }
});

// ---- adding and removing files ----

function sameBytes(a, b) {
  if (a.length != b.length) {
    return false;
  }
  for (let i = 0; i < a.length; ++i) {
    if (a[i] != b[i]) {
      return false;
    }
  }
  return true;
}

function storedFile(name) {
  try {
    return FS.readFile(chartFolder + "/" + name);
  } catch (error) {
    return null;
  }
}

function hasLettering(bytes) {
  return /(^|\n)reletter=/i.test(new TextDecoder("latin1").decode(bytes));
}

// Chart files from the user's disk join the chart folder; the program lists
// the folder as it starts, so it starts again with them. A file named like a
// stored chart replaces it only when the user says so.
async function addCharts(files) {
  const added = [];
  for (const file of files) {
    const name = file.name.replace(/^.*[\\/]/, "");
    if (!/\.cht$/i.test(name) || name.length > 255 || name.startsWith(".")) {
      lyranNotice(name + " is not a chart file (*.CHT)");
      continue;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const stored = storedFile(name);
    if (stored && !sameBytes(stored, bytes) &&
        !confirm(name + " is already stored in this browser" +
                 (hasLettering(stored) ? ", with its lettering" : "") +
                 ". Replace it with the file from your disk?")) {
      continue;
    }
    added.push([name, bytes]);
  }
  if (added.length == 0) {
    return;
  }
  const names = added.map(function (entry) {
    return entry[0];
  }).join(", ");
  afterLetteringQuestion("the chart list is read again with " + names, function () {
    const replaced = [];
    for (const [name, bytes] of added) {
      replaced.push([name, storedFile(name)]);
      FS.writeFile(chartFolder + "/" + name, bytes);
    }
    keepFiles().then(function (result) {
      if (result == 0) {
        startAgain();
        return;
      }
      // Not kept: the folder stays as the storage has it.
      for (const [name, old] of replaced) {
        if (old) {
          FS.writeFile(chartFolder + "/" + name, old);
        } else {
          FS.unlink(chartFolder + "/" + name);
        }
      }
      lyranNotice(names + " not added: " + (result == 1 ?
        "the browser's storage for this page is full. Remove charts or pictures you no " +
        "longer need (Files)." : "the browser's storage did not take it."));
    });
  });
}

function removeFile(name) {
  if (!confirm("Remove " + name + " from this browser's storage? It cannot be brought back.")) {
    return;
  }
  const chart = /\.cht$/i.test(name);
  const remove = function () {
    try {
      FS.unlink(chartFolder + "/" + name);
    } catch (error) {
      // Gone already.
    }
    keepFiles().then(function () {
      if (chart) {
        startAgain();
      } else {
        listFiles();
      }
    });
  };
  if (chart) {
    afterLetteringQuestion(name + " is removed", remove);
  } else {
    remove();
  }
}

var Module = lyranModule("skyplot", {
  preRun: [function () {
    FS.mkdir(chartFolder);
    FS.mount(IDBFS, {}, chartFolder);
    addRunDependency("charts");
    FS.syncfs(true, function (error) {
      if (error) {
        console.error("skyplot: cannot read the charts kept in the browser's storage", error);
        lyranNotice("The charts kept in this browser could not be read (" + error + ").");
      }
      removeRunDependency("charts");
    });
  }],
  lyranIdle: function () {
    keepFilesWhenIdle();
    listFiles();
    setTimeout(settleLettering, 0);
  },
  lyranKeepFiles: keepFiles,
});

lyranElement("open-chart").addEventListener("click", function (event) {
  lyranElement("chart-files").click();
  lyranAfterClick(event);
});
lyranElement("chart-files").addEventListener("change", function (event) {
  const files = Array.from(event.target.files);
  event.target.value = "";
  addCharts(files);
});

// ---- the chart's page to print ----
//
// P then L or S on a chart: the program makes the chart's page (A4 and
// Letter) as its SVG export does, and the page shows it with Print and
// Download SVG. The small print comes out at half size, as on the desktop.
const chartPage = {a4: "", letter: "", name: "chart.svg", small: false};

function preferredPaper() {
  return /^en-(US|CA)|^es-(MX|US)|^fil/.test(navigator.language || "") ? "letter" : "a4";
}

function showPaper() {
  const paper = lyranElement("paper").value;
  const view = lyranElement("chart-page-view");
  view.innerHTML = paper == "letter" ? chartPage.letter : chartPage.a4;
  view.classList.toggle("small", chartPage.small);
  let style = lyranElement("page-size");
  if (!style) {
    style = document.createElement("style");
    style.id = "page-size";
    document.head.appendChild(style);
  }
  style.textContent = "@page { size: " + (paper == "letter" ? "letter" : "A4") +
                      " portrait; margin: 0; }";
}

Module.lyranShowChartPage = function (a4, letter, name, small) {
  chartPage.a4 = a4.replace(/^<\?xml[^>]*>\s*/, "");
  chartPage.letter = letter.replace(/^<\?xml[^>]*>\s*/, "");
  chartPage.fullA4 = a4;
  chartPage.fullLetter = letter;
  chartPage.name = name;
  chartPage.small = small;
  const paper = lyranElement("paper");
  if (!paper.dataset.chosen) {
    paper.value = preferredPaper();
  }
  lyranElement("chart-page-title").textContent = "The chart's page" +
    (small ? " (small print: half size)" : "");
  showPaper();
  const dialog = lyranElement("chart-page");
  if (!dialog.open) {
    dialog.showModal();
  }
  lyranElement("print-page").focus();
};

lyranElement("paper").addEventListener("change", function (event) {
  event.target.dataset.chosen = "yes";
  showPaper();
});
lyranElement("print-page").addEventListener("click", function () {
  window.print();
});
lyranElement("download-svg").addEventListener("click", function () {
  const text = lyranElement("paper").value == "letter" ? chartPage.fullLetter : chartPage.fullA4;
  const save = document.createElement("a");
  save.href = URL.createObjectURL(new Blob([text], {type: "image/svg+xml"}));
  save.download = chartPage.name;
  document.body.appendChild(save);
  save.click();
  save.remove();
  setTimeout(function () {
    URL.revokeObjectURL(save.href);
  }, 1000);
});
lyranElement("close-page").addEventListener("click", function () {
  lyranElement("chart-page").close();
});
lyranElement("chart-page").addEventListener("close", function () {
  lyranElement("screen").focus({preventScroll: true});
});
lyranElement("files").querySelector("summary").addEventListener("click", lyranAfterClick);
