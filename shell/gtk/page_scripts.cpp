#include "page_scripts.h"

namespace norvex::page_scripts {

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

  // Links meant for a new window go to the system's default handler.
  document.addEventListener("click", (event) => {
    const start = event.target instanceof Element ? event.target : null;
    const anchor = start && start.closest("a");
    if (!anchor) return;
    const href = anchor.getAttribute("href") || "";
    if (href === "" || anchor.getAttribute("target") !== "_blank") return;
    if (!/^(https?:\/\/|mailto:|tel:)/.test(href)) return;
    event.preventDefault();
    call("opener.open", { target: href }).catch((error) =>
      console.warn("[opener] refused:", String((error && error.message) || error)),
    );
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
