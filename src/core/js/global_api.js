// The page's bridge object, __BRIDGE__: commands (core), events (event) and one part for each
// built-in command group. Every part reaches the shell through __BRIDGE__.core.invoke.
(function () {
  'use strict';
  var internals = window.__BRIDGE_INTERNALS__;
  if (!internals) return;

  function invoke(cmd, args) {
    return internals.invoke(cmd, args);
  }

  function camel(name) {
    return name.replace(/_([a-z])/g, function (_, c) { return c.toUpperCase(); });
  }

  // A group part: one function per command, named in camel case, taking the command's arguments.
  function group(name, commands) {
    var part = {};
    commands.forEach(function (cmd) {
      part[camel(cmd)] = function (args) { return invoke('plugin:' + name + '|' + cmd, args); };
    });
    return Object.freeze(part);
  }

  function listen(event, handler, options) {
    var target = options && options.target !== undefined
      ? (typeof options.target === 'string' ? { kind: 'AnyLabel', label: options.target } : options.target)
      : { kind: 'Any' };
    var id = internals.transformCallback(handler);
    return invoke('plugin:event|listen', { event: event, target: target, handler: id }).then(function (eventId) {
      return function unlisten() {
        internals.unregisterCallback(id);
        return invoke('plugin:event|unlisten', { event: event, eventId: eventId });
      };
    }, function (err) {
      internals.unregisterCallback(id);
      throw err;
    });
  }

  function once(event, handler, options) {
    var stop = null;
    return listen(event, function (e) {
      if (stop) stop();
      handler(e);
    }, options).then(function (unlisten) {
      stop = unlisten;
      return unlisten;
    });
  }

  var bridge = {
    core: Object.freeze({
      invoke: invoke,
      transformCallback: internals.transformCallback,
    }),
    event: Object.freeze({
      listen: listen,
      once: once,
      emit: function (event, payload) { return invoke('plugin:event|emit', { event: event, payload: payload }); },
      emitTo: function (target, event, payload) {
        return invoke('plugin:event|emit_to', { target: target, event: event, payload: payload });
      },
    }),
    app: group('app', ['version', 'name', 'toolkit_version', 'identifier', 'bundle_type', 'register_listener',
      'remove_listener', 'supports_multiple_windows', 'app_show', 'app_hide', 'default_window_icon',
      'fetch_data_store_identifiers', 'remove_data_store', 'set_app_theme', 'set_dock_visibility']),
    image: group('image', ['new', 'from_bytes', 'from_path', 'rgba', 'size']),
    menu: group('menu', ['new', 'append', 'prepend', 'insert', 'remove', 'remove_at', 'items', 'get', 'popup',
      'create_default', 'set_as_app_menu', 'set_as_window_menu', 'text', 'set_text', 'is_enabled', 'set_enabled',
      'set_accelerator', 'set_as_windows_menu_for_nsapp', 'set_as_help_menu_for_nsapp', 'is_checked',
      'set_checked', 'set_icon']),
    path: group('path', ['resolve_directory', 'resolve', 'normalize', 'join', 'dirname', 'extname', 'basename',
      'is_absolute']),
    tray: group('tray', ['new', 'get_by_id', 'remove_by_id', 'set_icon', 'set_menu', 'set_tooltip', 'set_title',
      'set_visible', 'set_temp_dir_path', 'set_icon_as_template', 'set_icon_with_as_template',
      'set_show_menu_on_left_click']),
    webview: group('webview', ['get_all_webviews', 'webview_position', 'webview_size', 'internal_toggle_devtools']),
    window: group('window', ['get_all_windows', 'scale_factor', 'inner_position', 'outer_position', 'inner_size',
      'outer_size', 'is_fullscreen', 'is_minimized', 'is_maximized', 'is_focused', 'is_decorated', 'is_resizable',
      'is_maximizable', 'is_minimizable', 'is_closable', 'is_visible', 'is_enabled', 'title', 'current_monitor',
      'primary_monitor', 'monitor_from_point', 'available_monitors', 'cursor_position', 'theme',
      'is_always_on_top', 'activity_name', 'scene_identifier', 'internal_toggle_maximize']),
  };

  Object.defineProperty(window, '__BRIDGE__', {
    value: Object.freeze(bridge),
    configurable: false,
    enumerable: false,
    writable: false,
  });
})();
