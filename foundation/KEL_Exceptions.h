#pragma once
// Base of the system's own exception classes: a layer that cannot go on throws one.
#include <stdexcept>
#include <string>

class EKELException : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Start-up cannot go on (the message was shown already); the program entry ends the program.
class EProgramHalt : public EKELException {
 public:
  explicit EProgramHalt(const std::string& why, int exitCode = 1)
      : EKELException(why), exitCode_(exitCode) {}
  int ExitCode() const { return exitCode_; }

 private:
  int exitCode_;
};
