// Marks the page as extended by Zorvi, so later scripts can tell they run inside the program.
(function () {
  if (window.zrvReady) return;
  window.zrvReady = true;
  document.documentElement.setAttribute('data-zorvi', '1');
})();
