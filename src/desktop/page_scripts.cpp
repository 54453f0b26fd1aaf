/*
 * Builds the JavaScript sources that are put into pages. The transport script sends calls to the
 * native "dv" message handler and takes events back through a global entry point. The wrapper
 * limits a script to the app origin. The opener and dialog plugins get their page-side code here
 * too. Each function only returns source text; the caller injects it.
 */
#include "desktop/page_scripts.hpp"

#include "desktop/protocol.hpp"

namespace dv::desktop {

std::string transport_script(std::string_view key, std::string_view label) {
    std::string s = R"JS((function () {
  if (location.protocol !== "app:" || location.host !== "localhost" || window.__DV_IPC__) return;
  var key = )JS";
    // The key and label go in as JSON string literals, so a quote or backslash in them cannot end
    // the JavaScript string early.
    s += json_quote(key);
    s += ", label = ";
    s += json_quote(label);
    // invoke resolves with answer.value when the host's reply has ok set, and rejects with that
    // value otherwise. Events that arrive before any sink exists are queued, up to 256, and later
    // ones are dropped. The first addSink replays the queue; later sinks see only new events.
    // defineProperty without writable makes both globals read-only, so page code cannot replace
    // them.
    s += R"JS(;
  var handler = window.webkit.messageHandlers.dv;
  var next = 1, sinks = [], early = [];
  function invoke(cmd, args) {
    var id = next++;
    var message = { key: key, id: id, cmd: String(cmd), args: args == null ? {} : args };
    var sent;
    try { sent = handler.postMessage(message); } catch (e) { return Promise.reject(String(e)); }
    return sent.then(function (text) {
      var answer = JSON.parse(text);
      if (answer.ok) return answer.value;
      throw answer.value;
    });
  }
  function addSink(fn) {
    sinks.push(fn);
    if (sinks.length === 1) early.splice(0).forEach(function (e) { fn(e[0], e[1], e[2]); });
  }
  Object.defineProperty(window, "__DV_IPC__", {
    value: Object.freeze({ label: label, invoke: invoke, addSink: addSink })
  });
  Object.defineProperty(window, "__DV_DELIVER__", {
    value: function (event, payloadText, target) {
      var payload = null;
      try { payload = JSON.parse(payloadText); } catch (e) {}
      if (sinks.length) sinks.forEach(function (fn) { try { fn(event, payload, target); } catch (e) { console.error(e); } });
      else if (early.length < 256) early.push([event, payload, target]);
    }
  });
})();
)JS";
    return s;
}

std::string local_only_script(std::string_view source) {
    std::string s = "if (location.protocol === \"app:\" && location.host === \"localhost\") {\n";
    s += source;
    // The newline before the closing brace keeps a trailing line comment in source from swallowing
    // the brace.
    s += "\n}\n";
    return s;
}

std::string_view link_click_script() {
    // Catches only plain left clicks that nothing has prevented, on a link that opens in a new
    // window (target _blank, or Ctrl or Shift held). composedPath lets links inside shadow trees
    // count. Other protocols and ordinary clicks are left to the browser; a refused call is
    // ignored silently.
    return R"JS((function () {
  function linkOf(event) {
    var path = event.composedPath ? event.composedPath() : [];
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (n && n.tagName && (n.tagName === "A" || n.tagName === "AREA")) return n;
    }
    return null;
  }
  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var a = linkOf(event);
    if (!a || !a.href) return;
    if (!(a.target === "_blank" || event.ctrlKey || event.shiftKey)) return;
    var url;
    try { url = new URL(a.href); } catch (e) { return; }
    if (["http:", "https:", "mailto:", "tel:"].indexOf(url.protocol) < 0) return;
    event.preventDefault();
    window.__DV_IPC__ && window.__DV_IPC__.invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
  });
})();)JS";
}

std::string_view dialog_script() {
    // alert sends its message without waiting for an answer. confirm returns a Promise of the
    // host's answer instead of a boolean, resolving to false when the transport is absent.
    return R"JS((function () {
  window.alert = function (message) {
    window.__DV_IPC__ && window.__DV_IPC__.invoke("plugin:dialog|message", { message: String(message) }).catch(function () {});
  };
  window.confirm = function (message) {
    if (!window.__DV_IPC__) return Promise.resolve(false);
    return window.__DV_IPC__.invoke("plugin:dialog|confirm", { message: String(message) });
  };
})();)JS";
}

}  // namespace dv::desktop
