// The page both content benchmarks load (the Linux layer's and the Windows
// layer's): it fetches the game document and the five tracks at once and
// reports "done <ms> <bytes>" through the shell's message channel.
#pragma once

inline constexpr const char* kFetchPage = R"(<!doctype html><script>
const names = ['game.html', 'm1.ogg', 'm2.ogg', 'm3.ogg', 'm4.ogg', 'm5.ogg'];
const start = performance.now();
Promise.all(names.map((n) => fetch(n + '?r=' + Math.random(), { cache: 'no-store' }).then((r) => r.arrayBuffer())))
  .then((bodies) => chrome.webview.postMessage('done ' + (performance.now() - start) + ' '
    + bodies.reduce((sum, b) => sum + b.byteLength, 0)));
</script>)";
