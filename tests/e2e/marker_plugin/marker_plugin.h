#pragma once

#include <QObject>

// A plugin that offers an input method, "tovalo-test-im", and leaves a marker
// file (named by TOVALO_TEST_MARKER) as soon as it is loaded. Planted where
// another account could put it, it shows whether the program loads code from
// there when the user's environment asks for an input method by that name.
class MarkerPlugin final : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QPlatformInputContextFactoryInterface.5.1" FILE
                          "marker_plugin.json")
};
