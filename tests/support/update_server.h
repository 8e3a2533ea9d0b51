// A local update server for the online update's tests: a Python HTTP server on loopback
// serving a temp directory, over HTTPS with a certificate of its own test authority, or over
// plain HTTP. Its misbehaviour (slow, stalling, failing) is switched per request.
#pragma once

#include <string>

#include "support/tempdir.h"

namespace vx::test {

class UpdateServer {
 public:
  explicit UpdateServer(bool tls);
  ~UpdateServer();
  UpdateServer(const UpdateServer&) = delete;
  UpdateServer& operator=(const UpdateServer&) = delete;

  // "https://127.0.0.1:PORT/" or "http://127.0.0.1:PORT/".
  std::string Base() const;
  // The PEM file of the authority that signed the server's certificate (TLS only).
  std::string CaFile() const { return dir_.File("ca.pem"); }
  // A file the server offers, such as "versionsfile.txt" or "files/Pultaris".
  void Put(const std::string& path, const std::string& bytes) const;
  // The control lines (see update_server.py); empty: behave.
  void Control(const std::string& lines) const;

 private:
  TempDir dir_;
  bool tls_;
  int pid_ = -1;
  int port_ = 0;
};

}  // namespace vx::test
