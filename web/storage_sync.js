// fsync in the page: the chart folder is written into the browser's storage
// through the page's Module.lyranKeepFiles, which answers within a few
// seconds whatever the storage does, and the answer is the call's result: a
// full storage fails it as a full disk does (ENOSPC), any other failure as
// EIO. The runtime's own version waits on the storage without bound and
// reports no failure.
mergeInto(LibraryManager.library, {
  fd_sync__deps: ['$SYSCALLS'],
  fd_sync__sig: 'ii',
  fd_sync: function (fd) {
    try {
      SYSCALLS.getStreamFromFD(fd);
    } catch (error) {
      return error.errno || {{{ cDefine('EBADF') }}};
    }
    return Asyncify.handleSleep(function (wakeUp) {
      const keep = Module["lyranKeepFiles"];
      if (typeof keep != "function") {
        wakeUp(0);
        return;
      }
      keep().then(function (result) {
        wakeUp(result == 0 ? 0 : result == 1 ? {{{ cDefine('ENOSPC') }}} : {{{ cDefine('EIO') }}});
      });
    });
  },
});
