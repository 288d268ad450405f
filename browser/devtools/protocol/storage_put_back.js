// Changes to the game's local storage that an earlier run made and its
// browser may never have written out (a session shutdown ends every process
// at once), made again in the first top document of the game's origin
// before any of its own scripts runs. The shell puts its values in place of
// the line below: the origin, and the changes separated by ";", each "c"
// (clear), "s:<key>:<value>" or "r:<key>", with keys and values in base64
// of their UTF-8.
(() => {
  const putBack = /*QUILLORA_PUT_BACK*/{ origin: '', changes: '' };
  if (window !== window.top || location.origin + '/' !== putBack.origin || !putBack.changes) return;
  const decoder = new TextDecoder();
  const text = (encoded) => decoder.decode(Uint8Array.from(atob(encoded), (c) => c.charCodeAt(0)));
  for (const change of putBack.changes.split(';')) {
    const [kind, key, value] = change.split(':');
    try {
      if (kind === 'c') localStorage.clear();
      else if (kind === 's') localStorage.setItem(text(key), text(value));
      else if (kind === 'r') localStorage.removeItem(text(key));
    } catch (e) {
      // A full storage refuses one change; the others still go.
    }
  }
})();
