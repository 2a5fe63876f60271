// The parts of a Replacement that no system changes: its life and what it tells its caller.
#include "replacement.h"

#include <memory>

namespace platform {

Replacement::Replacement() : native_(std::make_unique<Native>()) {}

Replacement::~Replacement() { abandon(); }

bool Replacement::active() const { return native_->active; }

File& Replacement::file() { return native_->file; }

const std::string& Replacement::target() const { return native_->target; }

bool Replacement::replaced() const { return native_->replaced; }

Error Replacement::commit() { return commit(std::string()); }

} // namespace platform
