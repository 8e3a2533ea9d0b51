/*
 * Runs tests/support/update_server.py as a child process serving the site directory of a temp dir.
 * For TLS it first builds a certificate chain with openssl: a CA, then a server key and request,
 * which the CA signs for IP 127.0.0.1. The constructor passes the server files to the script and
 * waits for the script's port file. Put and Control then change files under site/ while the server
 * runs, and the destructor kills it.
 */
#include "support/update_server.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "support/process.h"

namespace vx::test {
namespace {

// Any non-zero openssl exit aborts the setup, with openssl's standard error in the message.
void Openssl(const std::vector<std::string>& args) {
  const ProcessResult r = RunProcess("/usr/bin/openssl", args);
  if (r.exit_code != 0) throw std::runtime_error("openssl failed: " + r.err);
}

}  // namespace

UpdateServer::UpdateServer(bool tls) : tls_(tls) {
  std::filesystem::create_directories(dir_.File("site/files"));
  std::vector<std::string> args = {
      std::string(VIGILANTIX_SOURCE_DIR) + "/tests/support/update_server.py", "--root",
      dir_.File("site"), "--port-file", dir_.File("port")};
  if (tls) {
    // Shared key options (a P-256 EC key, unencrypted) spliced into both req commands right after
    // their leading subcommand words.
    const std::vector<std::string> ec = {"-newkey", "ec", "-pkeyopt",
                                         "ec_paramgen_curve:prime256v1", "-nodes"};
    std::vector<std::string> ca = {"req",     "-x509",
                                   "-days",   "2",
                                   "-subj",   "/CN=Vigilantix Test CA",
                                   "-keyout", dir_.File("ca.key"),
                                   "-out",    CaFile(),
                                   "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"};
    // Inserted after "req", "-x509", so the CA command becomes req -x509 -newkey ec ....
    ca.insert(ca.begin() + 2, ec.begin(), ec.end());
    Openssl(ca);
    std::vector<std::string> csr = {"req",
                                    "-subj",
                                    "/CN=127.0.0.1",
                                    "-keyout",
                                    dir_.File("server.key"),
                                    "-out",
                                    dir_.File("server.csr")};
    csr.insert(csr.begin() + 1, ec.begin(), ec.end());
    Openssl(csr);
    dir_.Write("ext.cnf",
               "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n"
               "extendedKeyUsage=serverAuth\n");
    Openssl({"x509", "-req", "-in", dir_.File("server.csr"), "-CA", CaFile(), "-CAkey",
             dir_.File("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", dir_.File("ext.cnf"),
             "-out", dir_.File("server.pem")});
    args.insert(args.end(), {"--cert", dir_.File("server.pem"), "--key", dir_.File("server.key")});
  }
  pid_ = StartProcess("/usr/bin/python3", args, {}, dir_.File("server.log"));
  if (pid_ < 0) throw std::runtime_error("cannot start update_server.py");
  // Polls every 10 ms for up to 15 s. An early exit of the script ends the wait and throws with
  // the server log.
  for (int waited = 0; waited < 15000; waited += 10) {
    if (std::filesystem::exists(dir_.File("port"))) {
      port_ = std::stoi(dir_.Read("port"));
      return;
    }
    if (WaitProcess(pid_, 0) != -2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("update_server.py did not come up: " + dir_.Read("server.log"));
}

UpdateServer::~UpdateServer() {
  // SIGKILL straight away; the wait collects the ended child.
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    WaitProcess(pid_, 5000);
  }
}

std::string UpdateServer::Base() const {
  return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

void UpdateServer::Put(const std::string& path, const std::string& bytes) const {
  dir_.Write("site/" + path, bytes);
}

void UpdateServer::Control(const std::string& lines) const {
  dir_.Write("site/control.txt", lines);
}

}  // namespace vx::test
