// The page around a program built for the web: the canvas, keys, files and waits that
// page_display.cpp calls as Module.page. Everything stays in the browser: files picked or dropped
// are read here and never sent anywhere.
'use strict';

const marlPage = (() => {
  const params = new URLSearchParams(location.search);
  const program = document.body.dataset.program;
  const only = program === 'tamblo' ? params.get('file') : null;  // tamblo needs one file of the gallery
  const canvas = document.getElementById('screen');
  const screen = canvas.getContext('2d', { alpha: false });
  const picture = document.createElement('canvas');  // the VGA picture at its own size
  const pictureContext = picture.getContext('2d', { alpha: false });
  const statusLine = document.getElementById('status');
  const aspectBox = document.getElementById('aspect');

  // What the tests and the benchmark read.
  // droppedMs: when the last drop came; driveMs: when the program had made a drive of the last files.
  const state = { presents: 0, width: 0, height: 0, blinkOn: true, cursorOn: false, firstScreenMs: null,
                  drawnMs: null, ended: null, drives: [], frameTimes: [], waitingForKey: false, droppedMs: null,
                  driveMs: null };

  // --- the screen --------------------------------------------------------------------------
  function wholeNumber(text, low, high) {
    if (text === null || !/^[0-9]{1,3}$/.test(text)) return null;
    const n = Number(text);
    return n >= low && n <= high ? n : null;
  }
  const fixedScale = wholeNumber(params.get('scale'), 1, 16);
  aspectBox.checked = params.get('aspect') === '1';

  // Text 640x400 and mode 13h 320x200 fill the same monitor: the canvas is sized from 640x400. A
  // VESA mode's picture (any other height) is sized from its own square pixels.
  function layout() {
    const own = picture.height > 0 && picture.height !== 200 && picture.height !== 400;
    const wide = own ? picture.width : 640;
    const tall = aspectBox.checked ? Math.round(wide * 3 / 4) : own ? picture.height : 400;
    // The room the page's own controls leave below the canvas.
    const room = canvas.parentElement.getBoundingClientRect();
    const controls = document.querySelector('footer').getBoundingClientRect().height + 24;
    const fit = Math.floor(Math.min(room.width / wide, (window.innerHeight - room.top - controls) / tall));
    const scale = fixedScale || Math.max(1, Math.min(16, fit));
    if (canvas.width !== wide * scale || canvas.height !== tall * scale) {
      canvas.width = wide * scale;
      canvas.height = tall * scale;
      draw();
    }
  }

  function draw() {
    screen.imageSmoothingEnabled = false;
    if (picture.width > 0) screen.drawImage(picture, 0, 0, canvas.width, canvas.height);
  }

  function show(heap, at, width, height, firstRow, rows, blinkOn, cursorOn) {
    if (picture.width !== width || picture.height !== height) {
      picture.width = width;
      picture.height = height;
      layout();
    }
    if (rows > 0) {
      // The last time more of the picture changed than one text row (a cursor blink changes two lines).
      if (rows > 16) state.drawnMs = performance.now();
      const bytes = new Uint8ClampedArray(heap.buffer, at + firstRow * width * 4, rows * width * 4);
      pictureContext.putImageData(new ImageData(bytes, width, rows), 0, firstRow);
      draw();
    }
    const now = performance.now();
    if (state.firstScreenMs === null) state.firstScreenMs = now;  // since the navigation began
    if (width === 320) state.frameTimes.push(now);
    state.presents++;
    state.width = width;
    state.height = height;
    state.blinkOn = blinkOn;
    state.cursorOn = cursorOn;
  }

  // --- waking the program --------------------------------------------------------------------
  let sleeper = null;  // { wake, timer } while the program sleeps
  const channel = new MessageChannel();  // a zero wait without setTimeout's 4 ms clamp
  channel.port1.onmessage = () => wake();

  function wake() {
    if (!sleeper) return;
    const s = sleeper;
    sleeper = null;
    state.waitingForKey = false;
    clearTimeout(s.timer);
    s.wake();
  }

  // `forKey`: the program can do nothing until a key comes (though it may wake to blink).
  function sleep(ms, forKey, wakeUp) {
    if (folderTaken) state.driveMs = performance.now();
    folderTaken = false;
    sleeper = { wake: wakeUp, timer: null };
    state.waitingForKey = forKey;
    if (keys.length > 0 || folders.length > 0 || ms === 0) channel.port2.postMessage(0);
    else if (ms > 0) sleeper.timer = setTimeout(wake, ms);
  }

  // --- keys ----------------------------------------------------------------------------------
  const keys = [];  // [KeyboardEvent.code, modifier bits] as web_keys.h reads them
  function modifierBits(e) {
    return (e.shiftKey ? 1 : 0) | (e.ctrlKey ? 2 : 0) | (e.altKey ? 4 : 0) |
      (e.getModifierState('NumLock') ? 8 : 0) | (e.getModifierState('CapsLock') ? 16 : 0);
  }
  canvas.addEventListener('keydown', (e) => {
    // The browser keeps its own shortcuts; every other key goes to the program, not the page.
    if (e.metaKey || (e.ctrlKey && !e.altKey && /^Key[CLNRTVW]$/.test(e.code))) return;
    e.preventDefault();
    if (keys.length < 64) keys.push([e.code, modifierBits(e)]);
    wake();
  });
  canvas.addEventListener('mousedown', () => canvas.focus());

  function nextKey() {
    return keys.length > 0 ? keys.shift() : null;
  }

  // --- files ---------------------------------------------------------------------------------
  const folders = [];  // MEMFS folders waiting to become drives
  let folderTaken = false;  // the program has made a drive of one when it next sleeps
  let drops = 0;
  const maxDropBytes = 64 << 20;
  const maxDropFiles = 4096;

  // One safe path below the drop's folder, or null: no empty, "." or ".." parts, nothing but names.
  function safeParts(path) {
    const parts = path.split('/').filter((p) => p !== '' && p !== '.');
    if (parts.length === 0 || parts.length > 16) return null;
    if (parts.some((p) => p === '..' || p.length > 255 || /[\u0000-\u001f\\]/.test(p))) return null;
    return parts;
  }

  async function addDrive(files) {
    const FS = Module.FS;
    const root = '/drop/' + (++drops);
    FS.mkdirTree(root);
    const letter = String.fromCharCode('D'.charCodeAt(0) + state.drives.length);
    if (letter > 'Z') {
      statusLine.textContent = 'No drive letter is left for more files; reload the page to start afresh.';
      return;
    }
    let bytes = 0, count = 0, badName = 0, overLimit = 0;
    for (const { path, file } of files) {
      const parts = safeParts(path);
      if (!parts) {
        badName++;
        continue;
      }
      if (count >= maxDropFiles || bytes + file.size > maxDropBytes) {
        overLimit++;
        continue;
      }
      bytes += file.size;
      count++;
      FS.mkdirTree([root, ...parts.slice(0, -1)].join('/'));
      // The drive keeps the file's own bytes: no copy of a pack of many megabytes.
      FS.writeFile([root, ...parts].join('/'), new Uint8Array(await file.arrayBuffer()), { canOwn: true });
    }
    // What was left out is always said, so a big drop never looks whole when it is not.
    const leftOut = [];
    if (overLimit > 0) leftOut.push(overLimit + ' past the limit of ' + maxDropFiles + ' files or 64 MiB a drop');
    if (badName > 0) leftOut.push(badName + ' with a name a drive cannot hold');
    const notice = leftOut.length > 0 ? ' Left out: ' + leftOut.join(', ') + '.' : '';
    if (count === 0) {
      statusLine.textContent = 'Nothing was added.' + notice;
      return;
    }
    state.drives.push(letter);
    folders.push(root);
    statusLine.textContent = count + ' file(s) on drive ' + letter +
      ': — in the drive field (Left, then the letter) marlview changes to it; a pack on it is a folder.' + notice;
    wake();
    canvas.focus();
  }

  function picked(input) {
    const files = [...input.files].map((f) => ({ path: f.webkitRelativePath || f.name, file: f }));
    input.value = '';
    addDrive(files);
  }

  function entryFiles(entry, prefix, out) {
    if (entry.isFile) {
      return new Promise((done) => entry.file((f) => { out.push({ path: prefix + f.name, file: f }); done(); },
        () => done()));
    }
    if (!entry.isDirectory) return Promise.resolve();
    const reader = entry.createReader();
    return new Promise((done) => {
      const more = () => reader.readEntries(async (list) => {
        if (list.length === 0) return done();
        for (const e of list) await entryFiles(e, prefix + entry.name + '/', out);
        more();
      }, () => done());
      more();
    });
  }

  // tamblo plays an animation opened or dropped on its page: the file is kept in the browser's
  // storage and the page loaded again with ?opened=NAME, which starts tamblo on it as drive C:.
  function openStore() {
    return new Promise((done, failed) => {
      const request = indexedDB.open('marl-page', 1);
      request.onupgradeneeded = () => request.result.createObjectStore('opened');
      request.onsuccess = () => done(request.result);
      request.onerror = () => failed(request.error);
    });
  }

  async function keepOpened(value) {
    const db = await openStore();
    await new Promise((done, failed) => {
      const t = db.transaction('opened', 'readwrite');
      t.objectStore('opened').put(value, 'animation');
      t.oncomplete = done;
      t.onerror = () => failed(t.error);
    });
  }

  async function keptOpened() {
    const db = await openStore();
    return new Promise((done, failed) => {
      const request = db.transaction('opened').objectStore('opened').get('animation');
      request.onsuccess = () => done(request.result || null);
      request.onerror = () => failed(request.error);
    });
  }

  async function playAnimation(files) {
    // An animation by its name first; any file else (tamblo says what it makes of it).
    const chosen = files.find(({ path }) => /\.(fli|flc)$/i.test(path)) || files[0];
    if (!chosen) return;
    const parts = safeParts(chosen.path);
    const name = parts ? parts[parts.length - 1] : 'OPENED.FLI';
    if (chosen.file.size > maxDropBytes) {
      statusLine.textContent = name + ' is larger than 64 MiB; it was not opened.';
      return;
    }
    try {
      await keepOpened({ name, bytes: new Uint8Array(await chosen.file.arrayBuffer()) });
    } catch (err) {
      statusLine.textContent = 'The browser would not keep ' + name + ' to play it.';
      return;
    }
    const next = new URLSearchParams();
    for (const kept of ['scale', 'aspect', 'pause']) if (params.has(kept)) next.set(kept, params.get(kept));
    next.set('opened', name);
    location.assign('tamblo.html?' + next.toString());
  }

  // The opened animation in MEMFS as /opened/NAME: its name, or null when the browser no longer
  // keeps it (or keeps another).
  async function loadOpened() {
    const kept = await keptOpened().catch(() => null);
    if (!kept || kept.name !== params.get('opened')) {
      statusLine.textContent = params.get('opened') + ' is no longer kept by the browser: open it again.';
      return null;
    }
    Module.FS.mkdirTree('/opened');
    Module.FS.writeFile('/opened/' + kept.name, kept.bytes);
    return kept.name;
  }

  async function dropped(e) {
    e.preventDefault();
    state.droppedMs = performance.now();
    // The items can be read only while the event is dispatched: every entry is taken before the
    // first wait, then the folders among them are read.
    const taken = [...e.dataTransfer.items].filter((item) => item.kind === 'file').map((item) => {
      const entry = item.webkitGetAsEntry && item.webkitGetAsEntry();
      return { entry, file: entry ? null : item.getAsFile() };  // a file that comes without its entry
    });
    const out = [];
    for (const { entry, file } of taken) {
      if (entry) await entryFiles(entry, '', out);
      else if (file) out.push({ path: file.name, file });
    }
    if (program === 'tamblo') playAnimation(out);
    else addDrive(out);
  }

  for (const id of ['pick-files', 'pick-folder']) {
    const input = document.getElementById(id);
    if (input) input.addEventListener('change', () => picked(input));
  }
  const animationInput = document.getElementById('pick-animation');
  if (animationInput) {
    animationInput.addEventListener('change', () => {
      const files = [...animationInput.files].map((f) => ({ path: f.name, file: f }));
      animationInput.value = '';
      playAnimation(files);
    });
  }
  document.addEventListener('dragover', (e) => e.preventDefault());
  document.addEventListener('drop', dropped);

  // The gallery, fetched from gallery/ beside the page and put in MEMFS as /gallery (drive C:).
  async function loadGallery(only) {
    const list = (await (await fetch('gallery.txt')).text()).split('\n').filter((n) => n !== '');
    const wanted = only === null ? list : list.filter((n) => n === only);
    await Promise.all(wanted.map(async (name) => {
      const data = new Uint8Array(await (await fetch('gallery/' + name)).arrayBuffer());
      const parts = name.split('/');
      Module.FS.mkdirTree(['/gallery', ...parts.slice(0, -1)].join('/'));
      Module.FS.writeFile('/gallery/' + name, data);
    }));
    return list;
  }

  // A file or pack of the same site named by ?url=PATH (and a file in the pack by &file=PATH),
  // fetched into MEMFS as /gallery/NAME as a dropped file is: marlview's PLACE.
  async function loadUrl(address, inside) {
    const at = new URL(address, location.href);
    const name = decodeURIComponent(at.pathname.split('/').pop());
    const parts = safeParts(name);
    const inner = inside === null ? [] : safeParts(inside);
    if (at.origin !== location.origin || !parts || parts.length !== 1 || !inner) {
      throw new Error('only a file of this site can be read');
    }
    const reply = await fetch(at);
    const data = reply.ok ? new Uint8Array(await reply.arrayBuffer()) : null;
    if (!data || data.length > maxDropBytes) throw new Error(reply.ok ? 'it is past 64 MiB' : 'it is not there');
    Module.FS.mkdirTree('/gallery');
    Module.FS.writeFile('/gallery/' + name, data);
    return ['--', [name, ...inner].join('/')];
  }

  // --- the program's run ---------------------------------------------------------------------
  function ended(status, byItself) {
    state.ended = status;
    statusLine.textContent = program + ' has ended' + (byItself ? '' : ' (stopped)') +
      (status === 0 ? '.' : ' with status ' + status + '.') + ' Reload the page to start it again.';
  }

  function title(text) {
    document.title = text === '' ? program : program + ' - ' + text.replace(/[\u0000-\u001f]/g, '?');
  }

  let audio = null;
  function bell() {
    try {
      audio = audio || new AudioContext();
      const tone = audio.createOscillator();
      const level = audio.createGain();
      tone.frequency.value = 800;
      level.gain.value = 0.1;
      tone.connect(level).connect(audio.destination);
      tone.start();
      tone.stop(audio.currentTime + 0.1);
    } catch (err) {
      // No sound on this page: the bell stays silent.
    }
  }

  // A place in the gallery for marlview: a file, a folder, or a path inside a file of it (a pack),
  // written with '/' and nothing but names.
  function inGallery(name, list) {
    const parts = safeParts(name);
    if (!parts || parts.join('/') !== name) return false;
    return list.some((n) => n === name || n.startsWith(name + '/') || name.startsWith(n + '/'));
  }

  // marlview's --font and --columns from the address's ?font= and ?columns=, for the gallery and
  // for ?url= alike.
  function lookOptions() {
    if (program !== 'marlview') return [];
    // ?font= is marlview's --font: a name of its own letters only (the program refuses others).
    const font = params.get('font');
    const options = font !== null && /^[a-z0-9+-]{1,16}$/.test(font) ? ['--font=' + font] : [];
    // ?columns= is marlview's --columns: auto or a number the program holds to its range.
    const columns = params.get('columns');
    if (columns !== null && /^(auto|[0-9]{1,4})$/.test(columns)) options.push('--columns=' + columns);
    return options;
  }

  // The program's arguments from the address: marlview's PLACE in the gallery (a file shown at
  // once, a folder or a pack to start in), or tamblo's file of the gallery and a pause in seconds.
  function programArguments(list) {
    const name = params.get('file');
    const known = name !== null &&
      (program === 'tamblo' ? list.includes(name) && !name.includes('/') : inGallery(name, list));
    if (name !== null && !known) statusLine.textContent = 'No file ' + name + ' in the gallery.';
    const fontOption = lookOptions();
    if (!known) return fontOption;
    if (program === 'tamblo') {
      const pause = wholeNumber(params.get('pause'), 0, 999);
      return [name, String(pause === null ? 3 : pause)];
    }
    return [...fontOption, '--', name];
  }

  // What the program starts on: an opened animation as drive C:, or the gallery.
  async function startingArguments() {
    // ?url=PATH (marlview): a file or pack of the same site, read into C: as a dropped one is.
    const url = program === 'marlview' ? params.get('url') : null;
    if (url !== null) {
      let place = [];
      try {
        place = await loadUrl(url, params.get('file'));
      } catch (err) {
        document.getElementById('status').textContent = 'Cannot read ' + url + ': ' + err.message + '.';
      }
      Module.FS.mkdirTree('/gallery');
      Module.FS.chdir('/gallery');
      return ['--drive=C=/gallery', ...lookOptions(), ...place];
    }
    const opened = program === 'tamblo' && params.has('opened') ? await loadOpened() : null;
    if (opened !== null) {
      Module.FS.chdir('/opened');
      const pause = wholeNumber(params.get('pause'), 0, 999);
      return ['--drive=C=/opened', opened, String(pause === null ? 3 : pause)];
    }
    const list = await loadGallery(only);
    Module.FS.chdir('/gallery');
    return ['--drive=C=/gallery', ...programArguments(list)];
  }

  window.addEventListener('resize', layout);
  aspectBox.addEventListener('change', () => { layout(); canvas.focus(); });
  layout();
  canvas.focus();

  function nextFolder() {
    if (folders.length === 0) return null;
    folderTaken = true;
    return folders.shift();
  }

  return { state, show, sleep, nextKey, bell, title, ended, loadGallery, programArguments, startingArguments,
           loadUrl, nextFolder, only };
})();

var Module = {
  page: marlPage,
  arguments: [],
  preRun: [() => {
    Module.addRunDependency('gallery');
    marlPage.startingArguments().then((args) => {
      Module.arguments.push(...args);
      Module.removeRunDependency('gallery');
    });
  }],
  print: (text) => console.log(text),
  printErr: (text) => console.warn(text),
};
