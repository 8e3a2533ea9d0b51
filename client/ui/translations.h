// Qt's own texts (standard buttons, the text boxes' context menu, the folder picker) in German,
// to match the rest of the interface.
#pragma once

class QCoreApplication;

namespace vx::client {

// Installs Qt's German catalogue from the system's Qt translations into `app`, whatever the
// machine's locale says; once per application, later calls do nothing. False when the
// catalogue is missing (Qt's texts then stay English).
bool InstallQtGerman(QCoreApplication& app);

}  // namespace vx::client
