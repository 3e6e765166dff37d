// What both programs' pages share: the Module object that the program's
// script reads, a status line, and the message when the program has ended.
"use strict";

function lyranModule(name, extra) {
  const status = document.getElementById("status");
  const module = {
    canvas: document.getElementById("screen"),
    preRun: [],
    print: function (text) {
      console.log(text);
    },
    printErr: function (text) {
      console.error(text);
    },
    setStatus: function (text) {
      status.textContent = text;
    },
    onRuntimeInitialized: function () {
      status.textContent = "";
    },
    onExit: function () {
      status.textContent = name + " has ended. Reload the page to start it again.";
    },
    onAbort: function () {
      status.textContent = name + " stopped with an error. Reload the page to start it again.";
    },
  };
  status.textContent = "Loading " + name + "...";
  return Object.assign(module, extra || {});
}
