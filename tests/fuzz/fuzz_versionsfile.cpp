// The update server's version list, as the client reads it: never a crash, every file's
// address under the update folder, a major version that is the start of the version, and
// local names that would leave the installation directory refused before any file is named.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

#include "client/update/findupdate.h"
#include "client/update/updateplan.h"
#include "client/update/versionsfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string files = "https://u.test/files/";
  const vx::client::TVersionsfile v = vx::client::ParseVersionsfile(text, files);
  for (const vx::client::TProg& p : v.Progs) {
    if (!p.Version.starts_with(p.KVersion)) std::abort();
    if (!p.KVersion.empty() && p.KVersion.back() != '.') std::abort();
    for (const vx::client::TUpdateFile& f : p.Files) {
      if (!f.url.starts_with(files)) std::abort();
    }
  }
  vx::client::TProg client, server;
  bool have_client = false, have_server = false;
  vx::client::PickEntries(v, "V1.", &client, &have_client, &server, &have_server);
  if (have_client && (client.Name != "Client" || client.VersionInteger == -1)) std::abort();
  const vx::client::UpdateTargets t{"/opt/vx/", "/opt/vx/Pultaris", "/opt/vx/VigilantixExe"};
  try {
    const vx::client::UpdatePlan plan = vx::client::PlanUpdate(
        client, server, t, [](const std::string&) { return std::string("0"); },
        [](const std::string&) { return false; });
    for (const vx::client::DownloadItem& d : plan.items) {
      const std::string_view name = std::string_view(d.target).substr(t.base_dir.size());
      if (!d.target.starts_with(t.base_dir) || name.find('/') != std::string_view::npos ||
          name == ".." || name == "." || name.empty()) {
        std::abort();
      }
    }
    (void)vx::client::UpdateScript(plan, t, "/opt/vx/vigilantixctl");
  } catch (const std::runtime_error&) {
  }
  return 0;
}
