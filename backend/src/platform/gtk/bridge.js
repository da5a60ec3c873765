// The page side of the shell's command channel, injected into every page before its own
// scripts run. It defines the two bridge globals: __FENNOWICK_INTERNALS__ (transport, events,
// window metadata) and __FENNOWICK__ (the shell's presence and version).
//
// The shell replaces the line below with this page's settings before injecting the script.
/*@SHELL_CONFIG@*/
(function () {
  "use strict";
  const config = window.__fennowick_shell_config || { label: "", version: "", opener_links: false };
  delete window.__fennowick_shell_config;

  const IPC_ORIGIN = "ipc://localhost/";
  // Answers the shell already knew as it loaded the page: each command's first call takes its own.
  const answered = new Map(Object.entries(config.answered || {}));
  const listeners = new Map(); // event name -> Map(id -> handler)
  let next_listener_id = 1;

  function read_answer(response) {
    return response.text().then(function (text) {
      let value = null;
      if (text.length > 0) {
        try {
          value = JSON.parse(text);
        } catch (error) {
          value = text;
        }
      }
      if (response.ok) return value;
      throw value;
    });
  }

  // payload: an arguments object, or bytes (Uint8Array or ArrayBuffer) for a raw-body command.
  function invoke(command, payload, options) {
    if (answered.has(command)) {
      const answer = answered.get(command);
      answered.delete(command);
      return Promise.resolve(answer);
    }
    const headers = Object.assign({}, (options && options.headers) || {});
    let body;
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      headers["Content-Type"] = "application/octet-stream";
      body = payload;
    } else {
      headers["Content-Type"] = "application/json";
      body = JSON.stringify(payload === undefined ? {} : payload);
    }
    return fetch(IPC_ORIGIN + encodeURIComponent(command), {
      method: "POST",
      headers: headers,
      body: body,
    }).then(read_answer, function (error) {
      throw "IPC request failed: " + (error && error.message ? error.message : String(error));
    });
  }

  function listen(event, handler) {
    const id = next_listener_id++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return invoke("plugin:event|listen", { event: event, handler: id }).then(
      function () {
        return id;
      },
      function (error) {
        const handlers = listeners.get(event);
        if (handlers) handlers.delete(id);
        throw error;
      },
    );
  }

  function unlisten(event, id) {
    const handlers = listeners.get(event);
    if (!handlers || !handlers.delete(id)) return Promise.resolve();
    if (handlers.size === 0) listeners.delete(event);
    return invoke("plugin:event|unlisten", { event: event, eventId: id }).then(function () {});
  }

  // Called by the shell for each event sent to this page.
  function dispatch_event(event, payload) {
    const handlers = listeners.get(event);
    if (!handlers) return;
    for (const [id, handler] of Array.from(handlers)) {
      try {
        handler({ event: event, id: id, payload: payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  Object.defineProperty(window, "__FENNOWICK_INTERNALS__", {
    value: Object.freeze({
      metadata: Object.freeze({
        current_window: Object.freeze({ label: config.label }),
        // Web views composite on the CPU here: every blurred frame is costly.
        software_compositing: config.software_compositing === true,
      }),
      invoke: invoke,
      listen: listen,
      unlisten: unlisten,
      dispatch_event: dispatch_event,
    }),
    writable: false,
    configurable: false,
  });
  Object.defineProperty(window, "__FENNOWICK__", {
    value: Object.freeze({ version: config.version }),
    writable: false,
    configurable: false,
  });

  // Links that ask for a new window, or are clicked with Ctrl or Shift, open with the system's
  // handler instead of inside the page.
  if (config.opener_links) {
    const OPENABLE = /^(https?:|mailto:|tel:)/i;
    window.addEventListener("click", function (event) {
      if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
      const path = typeof event.composedPath === "function" ? event.composedPath() : [];
      const link = path.find(function (node) {
        return node instanceof HTMLAnchorElement || node instanceof SVGAElement || (node && node.localName === "a");
      });
      if (!link) return;
      const href = link.href instanceof SVGAnimatedString ? link.href.animVal : link.href;
      if (!href) return;
      const new_window = link.target === "_blank" || event.ctrlKey || event.shiftKey;
      if (!new_window || !OPENABLE.test(href)) return;
      event.preventDefault();
      invoke("plugin:opener|open_url", { url: href }).catch(function (error) {
        console.error(error);
      });
    });
  }

  // Strips marked as drag regions move the window; a double click toggles its maximised state.
  const DRAG_ATTRIBUTE = "data-fennowick-drag-region";
  function in_drag_region(target) {
    return target instanceof Element && target.hasAttribute(DRAG_ATTRIBUTE);
  }
  document.addEventListener("mousedown", function (event) {
    if (event.button !== 0 || !in_drag_region(event.target)) return;
    if (event.detail === 2) {
      invoke("plugin:window|internal_toggle_maximize", { label: config.label }).catch(function () {});
    } else {
      invoke("plugin:window|start_dragging", {
        label: config.label,
        button: event.button + 1,
        x: event.screenX,
        y: event.screenY,
      }).catch(function () {});
    }
  });
})();
