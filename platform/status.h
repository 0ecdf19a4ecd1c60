// What an operation that can fail and that its caller recovers from gives back: success, or a
// failure with its kind and the reason in words. Callers that must tell failures apart (another
// run holds the folder, a name already taken) test the kind, never the words. A result is never
// dropped unread: a failure that is truly of no consequence is dropped with (void) and a reason.
#pragma once

#include <string>
#include <utility>

namespace corvane {

class [[nodiscard]] Status {
 public:
  enum class Kind {
    Ok,
    Busy,    // another run holds what was asked for
    Taken,   // something already stands where a file was to go
    System,  // the system's reason, in words
  };

  Status() = default;  // success
  static Status Failed(std::string why) { return Status(Kind::System, std::move(why)); }
  static Status Busy() { return Status(Kind::Busy, "another run holds it"); }
  static Status Taken() { return Status(Kind::Taken, "something stands there already"); }

  bool Ok() const { return kind_ == Kind::Ok; }
  explicit operator bool() const { return Ok(); }
  Kind What() const { return kind_; }
  // Empty on success.
  const std::string& Why() const { return why_; }

 private:
  Status(Kind kind, std::string why) : kind_(kind), why_(std::move(why)) {}

  Kind kind_ = Kind::Ok;
  std::string why_;
};

}  // namespace corvane
