// Keys on the screen for touch screens: each button types its key into the
// program as the keyboard does. They show on a device with a touch screen and
// hide once a real keyboard is used; the "Keys" button shows or hides them.
"use strict";

// The keys a button types: [label, KeyboardEvent.code, KeyboardEvent.key, title].
const lyranKeyNames = {
  Esc: ["Esc", "Escape", "Escape", "Escape"],
  Tab: ["Tab", "Tab", "Tab", "Tab"],
  Enter: ["Enter", "Enter", "Enter", "Enter"],
  Space: ["Space", "Space", " ", "Space"],
  Up: ["\u2191", "ArrowUp", "ArrowUp", "Up"],
  Down: ["\u2193", "ArrowDown", "ArrowDown", "Down"],
  Left: ["\u2190", "ArrowLeft", "ArrowLeft", "Left"],
  Right: ["\u2192", "ArrowRight", "ArrowRight", "Right"],
  Home: ["Home", "Home", "Home", "Home"],
  End: ["End", "End", "End", "End"],
  PgUp: ["PgUp", "PageUp", "PageUp", "Page Up"],
  PgDn: ["PgDn", "PageDown", "PageDown", "Page Down"],
};

function lyranKeyOf(name) {
  if (lyranKeyNames[name]) {
    return lyranKeyNames[name];
  }
  const lower = name.toLowerCase();
  const code = /[0-9]/.test(name) ? "Digit" + name : "Key" + name.toUpperCase();
  return [name, code, lower, name];
}

// Types one key into the program: a key press and its release, as the
// keyboard gives them.
function lyranTypeKey(code, key) {
  const status = typeof Module == "object" ? Module.lyran : null;
  if (!status) {
    return;
  }
  status.onScreenKey = true;
  try {
    for (const type of ["keydown", "keyup"]) {
      document.dispatchEvent(new KeyboardEvent(type, {code: code, key: key, bubbles: true,
                                                      cancelable: true}));
    }
  } finally {
    status.onScreenKey = false;
  }
}

// rows: each a list of key names ("Esc", "Up", "N", ...).
function lyranOnScreenKeys(rows) {
  const panel = lyranElement("keys");
  const toggle = lyranElement("keys-toggle");
  for (const row of rows) {
    const line = document.createElement("div");
    line.className = "key-row";
    for (const name of row) {
      const [label, code, key, title] = lyranKeyOf(name);
      const button = document.createElement("button");
      button.type = "button";
      button.textContent = label;
      button.title = title;
      button.setAttribute("aria-label", title);
      button.dataset.code = code;
      // The focus stays where it is (on the program), and the key is typed
      // as the finger comes down.
      button.tabIndex = -1;
      button.addEventListener("pointerdown", function (event) {
        event.preventDefault();
        lyranTypeKey(code, key);
      });
      button.addEventListener("click", function (event) {
        // A click that no pointer started (a screen reader's): type it now.
        if (event.detail == 0) {
          lyranTypeKey(code, key);
        }
      });
      line.appendChild(button);
    }
    panel.appendChild(line);
  }

  function show(shown) {
    document.body.classList.toggle("show-keys", shown);
    toggle.setAttribute("aria-pressed", shown ? "true" : "false");
  }
  const touch = window.matchMedia("(pointer: coarse)").matches ||
                (navigator.maxTouchPoints || 0) > 0;
  show(touch);
  toggle.addEventListener("click", function (event) {
    show(!document.body.classList.contains("show-keys"));
    lyranAfterClick(event);
  });
  // A finger on the screen brings the keys; a key of a real keyboard sends
  // them away.
  window.addEventListener("touchstart", function () {
    if (!document.body.classList.contains("show-keys")) {
      show(true);
    }
  }, {passive: true});
  document.addEventListener("keydown", function (event) {
    if (event.isTrusted && document.body.classList.contains("show-keys") &&
        !/^(Shift|Control|Alt|Meta)/.test(event.key)) {
      show(false);
    }
  }, true);
}
