/*
 * PlanUpdate turns the client and server file lists into download items, skipping files whose
 * installed checksum already matches. UpdateScript turns such a plan into a POSIX sh script that
 * swaps each item's file into place. TargetOf maps every list entry to a path inside base_dir or
 * throws, and ShellQuote wraps every path and message the script names. The script moves exactly
 * target + ".tmp" onto each target, so the download has to leave each item there first.
 */
#include "client/update/updateplan.h"

#include <stdexcept>

#include "platform/textutil.h"

namespace vx::client {

// Inside single quotes sh expands nothing, and a quote is closed, escaped and reopened: a'b
// becomes 'a'\''b'.
std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

// "exe" stands for the running client in a client entry and for the service program in a server
// entry. Any other name must be one path component free of '/', '\\' and control characters, so no
// target leaves base_dir.
std::string TargetOf(const TUpdateFile& file, bool client_entry, const UpdateTargets& t) {
  if (file.lokalName == "exe") return client_entry ? t.own_program : t.service_program;
  const std::string& n = file.lokalName;
  const bool plain = !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
                     n.find('\\') == std::string::npos && !HasControlChars(n);
  if (!plain) throw std::runtime_error("unzul\xE4ssiger lokaler Dateiname \"" + n + "\"");
  return t.base_dir + n;
}

UpdatePlan PlanUpdate(const TProg& client, const TProg& server, const UpdateTargets& t,
                      const std::function<std::string(const std::string&)>& crc_text,
                      const std::function<bool(const std::string&)>& is_program) {
  UpdatePlan plan;
  // Client entries go first, so the duplicate check for server entries sees them.
  for (const bool client_entry : {true, false}) {
    for (const TUpdateFile& f : (client_entry ? client : server).Files) {
      const std::string target = TargetOf(f, client_entry, t);
      // A mismatch includes a missing target, whose checksum text is "0".
      if (crc_text(target) == f.Hash) continue;
      if (!client_entry) {
        bool shared = false;
        // Example: the client list has hash H for base/lib.so. A server entry with H for
        // base/lib.so is skipped, while one with H for base/other is kept. A later server entry
        // repeating an earlier server item is skipped the same way.
        for (const DownloadItem& d : plan.items) {
          if (d.hash == f.Hash) {
            shared = d.target == target;
            break;  // the first occurrence of the hash decides
          }
        }
        if (shared) continue;
      }
      DownloadItem d;
      d.url = f.url;
      d.target = target;
      d.hash = f.Hash;
      d.size = f.Size;
      // A file that is not installed yet gets the run bit only when it is "exe".
      d.program = f.lokalName == "exe" || is_program(target);
      // Unknown sizes (-1) are left out of the total shown to the user.
      if (f.Size > 0) plan.total += f.Size;
      plan.items.push_back(std::move(d));
    }
  }
  // False only when the single item is the client program. An empty plan gives true, but
  // OnlineUpdate returns before it uses the plan.
  plan.restart_service = !(plan.items.size() == 1 && plan.items[0].target == t.own_program);
  return plan;
}

std::string UpdateScript(const UpdatePlan& plan, const UpdateTargets& t, const std::string& ctl) {
  std::string s;
  // exec replaces the shell with the client; this line ends the script and each give-up branch, so
  // both routes start the client.
  const std::string restart = "exec " + ShellQuote(t.own_program) +
                              (plan.restart_service ? " /update_m" : " /update_o") + "\n";
  s += "#!/bin/sh\n";
  s += "# Puts the files of an online update in place and starts Pultaris again.\n";
  if (plan.restart_service) {
    s += ShellQuote(ctl) + " service stop Vigilantix >/dev/null 2>&1\n";
  }
  s += "cd " + ShellQuote(t.base_dir) + " || exit 1\n\n";
  // Giving up on a file puts back what was swapped before it, so the old programs start
  // again as a whole; the downloaded ".tmp" files stay for the next attempt.
  std::string undo;  // puts back files 1..q-1, newest first
  // For each file the old ".bak" is removed and the target moved onto it. The loop ends once the
  // target exists neither as a file nor as a symlink, and a dangling link counts as present.
  for (size_t i = 0; i < plan.items.size(); ++i) {
    const DownloadItem& d = plan.items[i];
    const std::string q = std::to_string(i + 1);
    const std::string target = ShellQuote(d.target);
    const std::string bak = ShellQuote(d.target + ".bak");
    const std::string tmp = ShellQuote(d.target + ".tmp");
    s += "# FILE" + q + "\n";
    s += "n=0\n";
    s += "while :; do\n";
    s += "  rm -f -- " + bak + "\n";
    s += "  mv -f -- " + target + " " + bak + " 2>/dev/null\n";
    s += "  [ -e " + target + " ] || [ -L " + target + " ] || break\n";
    s += "  n=$((n + 1))\n";
    s += "  if [ \"$n\" -ge " + std::to_string(kSwapTries) + " ]; then\n";
    s += "    echo " +
         ShellQuote("UpdateBatch: " + d.target + " bleibt belegt, Update abgebrochen") + " >&2\n";
    // Example: with three items and item 3 still busy after kSwapTries tries, undo holds item 2's
    // line, then item 1's, so files are put back newest first.
    s += undo;
    s += "    " + restart;
    s += "  fi\n";
    s += "  sleep 1\n";
    s += "done\n";
    s += "mv -f -- " + tmp + " " + target + "\n";
    s += "chmod " + std::string(d.program ? "0755 " : "0644 ") + target + "\n\n";
    // Prepended, so later files come first. A file with a ".bak" gets it back; one that had none,
    // because it was new, is removed.
    undo = "    if [ -e " + bak + " ]; then mv -f -- " + bak + " " + target + "; else rm -f -- " +
           target + "; fi\n" + undo;
  }
  s += restart;
  return s;
}

}  // namespace vx::client
