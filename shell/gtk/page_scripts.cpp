/*
 * Holds two page scripts as raw string constants that native code injects into application pages.
 * The relay runs in the isolated bridge world: it turns "norvex:invoke" window events into posts
 * to the native message handler and answers each with a "norvex:reply" event carrying the same id.
 * It also installs link interception, the caret restart hook and drag regions. The notification
 * script runs in the page world and reaches native code only by dispatching those same events, so
 * it needs the relay in the same window. Both sides carry JSON text in the event detail and parse
 * their own copy.
 */
#include "page_scripts.h"

namespace norvex::page_scripts {

// A request such as {"id":3,"op":"window.startDragging"} becomes postMessage of
// {"op":"window.startDragging","args":{}}; the native answer text is parsed, and undefined or null
// becomes null, giving a reply detail of {"id":3,"ok":true,"value":null}. Requests without a
// numeric id or a string op, or with unparsable detail, are dropped with no reply, so the caller's
// promise never settles. A rejection replies with ok false and the error's message as text. Drag
// presses are caught in the capture phase and stopped there, so page handlers never see them; only
// the pressed element's own attribute counts, and a third click does nothing.
const std::string_view kRelay = R"JS((() => {
  "use strict";
  const handler = window.webkit.messageHandlers.norvex;
  const reply = (id, ok, value) =>
    window.dispatchEvent(
      new CustomEvent("norvex:reply", { detail: JSON.stringify({ id, ok, value }) }),
    );
  const call = (op, args) =>
    handler.postMessage(JSON.stringify({ op, args: args ?? {} })).then((text) =>
      text === undefined || text === null ? null : JSON.parse(text),
    );

  window.addEventListener("norvex:invoke", (event) => {
    let request;
    try {
      request = JSON.parse(String(event.detail));
    } catch {
      return;
    }
    if (!request || typeof request.id !== "number" || typeof request.op !== "string") return;
    call(request.op, request.args).then(
      (value) => reply(request.id, true, value),
      (error) => reply(request.id, false, String((error && error.message) || error)),
    );
  });

  // Native code pushes events (progress of long operations) through this function.
  Object.defineProperty(window, "__norvexEmit", {
    value: (json) => window.dispatchEvent(new CustomEvent("norvex:event", { detail: json })),
  });

  // Links meant for a new window go to the system's default handler; the opener decides which
  // targets it accepts (one rule, in the shell), and a refused one opens nothing anywhere.
  document.addEventListener("click", (event) => {
    const start = event.target instanceof Element ? event.target : null;
    const anchor = start && start.closest("a");
    if (!anchor) return;
    const href = anchor.getAttribute("href") || "";
    if (href === "" || anchor.getAttribute("target") !== "_blank") return;
    event.preventDefault();
    call("opener.open", { target: href }).catch((error) =>
      console.warn("[opener] refused:", String((error && error.message) || error)),
    );
  });

  // The shell lengthens the caret's blink once the user has stopped typing; the engine reads the
  // new time when a caret starts, which taking the caret away and putting it back within one task
  // does (nothing shows in between). A text field keeps its own selection, which the document's
  // only points at. During an input method's composition the caret is the composition's: left
  // alone.
  let composing = false;
  document.addEventListener("compositionstart", () => (composing = true), true);
  document.addEventListener("compositionend", () => (composing = false), true);
  Object.defineProperty(window, "__norvexRestartCaret", {
    value: () => {
      if (composing) return;
      const selection = document.getSelection();
      const field = document.activeElement;
      if (field instanceof HTMLInputElement || field instanceof HTMLTextAreaElement) {
        const { selectionStart: start, selectionEnd: end, selectionDirection: direction } = field;
        if (start === null || start !== end) return;
        selection?.removeAllRanges();
        field.setSelectionRange(start, end, direction ?? undefined);
        return;
      }
      if (!selection || selection.rangeCount !== 1 || !selection.isCollapsed) return;
      const range = selection.getRangeAt(0);
      selection.removeAllRanges();
      selection.addRange(range);
    },
  });

  // Window-top strips marked with data-drag-region move (single press) or maximize (double).
  window.addEventListener(
    "mousedown",
    (event) => {
      const target = event.target;
      if (!(target instanceof Element)) return;
      const marker = target.getAttribute("data-drag-region");
      if (marker === null || marker === "false") return;
      if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) return;
      event.preventDefault();
      event.stopImmediatePropagation();
      call(event.detail === 2 ? "window.toggleMaximize" : "window.startDragging").catch(() => {});
    },
    true,
  );
})();
)JS";

}  // namespace norvex::page_scripts

namespace norvex::page_scripts {

// Calls count down from -1, and each one adds a reply listener that removes itself only when its
// id comes back; a reply that never arrives leaves its listener in place. fromAnswer maps true or
// "granted" to "granted", false or "denied" to "denied", and anything else to "default".
// permission starts as "default" and changes only when the query after parsing or a
// requestPermission call succeeds. A failed request resolves with the current value instead of
// rejecting, without calling the callback. The constructor sends only title and body, then fires
// "show" or "error". The property stays writable and configurable, so the page can replace it.
const std::string_view kNotificationInterface = R"JS((() => {
  "use strict";
  // Negative ids keep these calls apart from the UI's own bridge calls.
  let nextId = -1;
  const call = (op, args) =>
    new Promise((resolve, reject) => {
      const id = nextId--;
      const onReply = (event) => {
        let reply;
        try {
          reply = JSON.parse(String(event.detail));
        } catch {
          return;
        }
        if (!reply || reply.id !== id) return;
        window.removeEventListener("norvex:reply", onReply);
        if (reply.ok) resolve(reply.value);
        else reject(new Error(String(reply.value)));
      };
      window.addEventListener("norvex:reply", onReply);
      window.dispatchEvent(
        new CustomEvent("norvex:invoke", { detail: JSON.stringify({ id, op, args: args ?? {} }) }),
      );
    });
  const fromAnswer = (answer) =>
    answer === true || answer === "granted" ? "granted" : answer === false || answer === "denied" ? "denied" : "default";

  let permission = "default";
  class DesktopNotification extends EventTarget {
    constructor(title, options) {
      super();
      const o = options || {};
      this.title = String(title);
      this.body = o.body === undefined ? "" : String(o.body);
      this.icon = o.icon === undefined ? "" : String(o.icon);
      this.tag = o.tag === undefined ? "" : String(o.tag);
      this.data = o.data === undefined ? null : o.data;
      this.onclick = null;
      this.onshow = null;
      this.onerror = null;
      this.onclose = null;
      call("notification.show", { title: this.title, body: this.body }).then(
        () => this.dispatchEvent(new Event("show")),
        () => this.dispatchEvent(new Event("error")),
      );
    }
    static get permission() {
      return permission;
    }
    static requestPermission(callback) {
      return call("notification.requestPermission").then(
        (answer) => {
          permission = fromAnswer(answer);
          if (typeof callback === "function") callback(permission);
          return permission;
        },
        () => permission,
      );
    }
    close() {
      this.dispatchEvent(new Event("close"));
    }
  }
  Object.defineProperty(window, "Notification", { value: DesktopNotification, writable: true, configurable: true });
  // The relay of the bridge world may be installed after this script: ask once the document is parsed.
  const query = () =>
    call("notification.isPermissionGranted").then(
      (answer) => {
        permission = fromAnswer(answer);
      },
      () => {},
    );
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", query, { once: true });
  else query();
})();
)JS";

}  // namespace norvex::page_scripts
