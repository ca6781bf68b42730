"""Debian's Chromium, headless, driven through the DevTools protocol over --remote-debugging-pipe:
the browser reads commands on its descriptor 3 and writes answers and events on 4, each a JSON
message ending in a NUL byte. Python's standard library is enough; no websocket, no browser of a
package's own."""
import json
import os
import queue
import subprocess
import tempfile
import threading
import time

CHROMIUM = "/usr/bin/chromium"


class ProtocolError(RuntimeError):
    pass


class Browser:
    def __init__(self, width=1000, height=700):
        self.profile = tempfile.TemporaryDirectory(prefix="marl-chromium-")
        args = [CHROMIUM, "--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + self.profile.name,
                "--remote-debugging-pipe", f"--window-size={width},{height}", "about:blank"]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")  # Chromium's sandbox refuses to run as root
        to_browser, self._commands = os.pipe()
        self._answers, from_browser = os.pipe()
        # Well above 4 so that moving them to 3 and 4 in the child cannot overwrite one another.
        high = [os.dup(fd) for fd in (to_browser, from_browser)]

        def descriptors():
            os.dup2(high[0], 3)
            os.dup2(high[1], 4)

        self.process = subprocess.Popen(args, pass_fds=(3, 4), preexec_fn=descriptors, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for fd in (to_browser, from_browser, *high):
            os.close(fd)
        self._next_id = 0
        self._waiting = {}
        self._lock = threading.Lock()
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        pending = b""
        while True:
            chunk = os.read(self._answers, 1 << 20)
            if not chunk:
                break
            pending += chunk
            while b"\0" in pending:
                message, pending = pending.split(b"\0", 1)
                reply = json.loads(message)
                if "id" in reply:
                    with self._lock:
                        box = self._waiting.pop(reply["id"], None)
                    if box is not None:
                        box.put(reply)
                else:
                    self.events.put(reply)
        with self._lock:
            for box in self._waiting.values():
                box.put({"error": {"message": "the browser closed"}})

    def send(self, method, params=None, session=None, timeout=30):
        box = queue.Queue()
        with self._lock:
            self._next_id += 1
            message = {"id": self._next_id, "method": method, "params": params or {}}
            if session:
                message["sessionId"] = session
            self._waiting[self._next_id] = box
        os.write(self._commands, json.dumps(message).encode() + b"\0")
        try:
            reply = box.get(timeout=timeout)
        except queue.Empty:
            raise ProtocolError(f"{method}: no answer in {timeout} s") from None
        if "error" in reply:
            raise ProtocolError(f"{method}: {reply['error'].get('message')}")
        return reply.get("result", {})

    def open_page(self):
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget", {"targetId": target, "flatten": True})["sessionId"]
        return Page(self, session)

    def close(self):
        try:
            self.send("Browser.close", timeout=5)
        except ProtocolError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self._commands)
        self.profile.cleanup()


# KeyboardEvent.code to the key and Windows key code a real key press carries.
KEYS = {
    "ArrowUp": ("ArrowUp", 38), "ArrowDown": ("ArrowDown", 40), "ArrowLeft": ("ArrowLeft", 37),
    "ArrowRight": ("ArrowRight", 39), "Enter": ("Enter", 13), "Escape": ("Escape", 27), "Home": ("Home", 36),
    "End": ("End", 35), "PageUp": ("PageUp", 33), "PageDown": ("PageDown", 34), "Space": (" ", 32),
    "Tab": ("Tab", 9), "F1": ("F1", 112), "Period": (".", 190),
}


class Page:
    def __init__(self, browser, session):
        self.browser = browser
        self.session = session
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.send("Emulation.setFocusEmulationEnabled", {"enabled": True})

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def go(self, url):
        self.send("Page.navigate", {"url": url})

    def evaluate(self, expression, timeout=30):
        result = self.send("Runtime.evaluate", {"expression": expression, "awaitPromise": True,
                                                "returnByValue": True}, timeout)
        if "exceptionDetails" in result:
            raise ProtocolError("in the page: " + json.dumps(result["exceptionDetails"])[:500])
        return result["result"].get("value")

    def wait_for(self, expression, timeout=60):
        """Polls `expression` until it is truthy; its value, or its last value after `timeout`
        seconds (long: a state that comes ends the wait at once, and a busy machine is slow)."""
        deadline = time.monotonic() + timeout
        while True:
            value = self.evaluate(expression)
            if value or time.monotonic() > deadline:
                return value
            time.sleep(0.05)

    def press(self, code):
        if code.startswith("Key") and len(code) == 4:
            key, vk = code[3].lower(), ord(code[3])
        elif code.startswith("Digit"):
            key, vk = code[5], ord(code[5])
        else:
            key, vk = KEYS[code]
        for kind in ("keyDown", "keyUp"):
            self.send("Input.dispatchKeyEvent", {"type": kind, "code": code, "key": key,
                                                 "windowsVirtualKeyCode": vk})

    def drop_files(self, paths, x=320, y=200):
        """Drags host files and folders onto the page at (x, y) and drops them, as the browser does
        with a drag from the desktop: the page sees dragenter, dragover and drop with real File
        objects and, for a folder, a directory entry."""
        data = {"items": [], "files": [str(p) for p in paths], "dragOperationsMask": 1}  # copy
        for kind in ("dragEnter", "dragOver", "drop"):
            self.send("Input.dispatchDragEvent", {"type": kind, "x": x, "y": y, "data": data})

    def pick_files(self, selector, paths):
        root = self.send("DOM.getDocument")["root"]["nodeId"]
        node = self.send("DOM.querySelector", {"nodeId": root, "selector": selector})["nodeId"]
        self.send("DOM.setFileInputFiles", {"nodeId": node, "files": [str(p) for p in paths]})
