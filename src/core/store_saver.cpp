// Writes a store file soon after the store changes.
#include "core/store_saver.h"

#include <algorithm>
#include <vector>

#include "core/log.h"

namespace zrv {

namespace {
// The savers alive in this process, for FlushAll. Only the main thread
// creates and destroys them.
std::vector<TZrvStoreSaver*>& Live() {
    static std::vector<TZrvStoreSaver*> savers;
    return savers;
}
} // namespace

TZrvStoreSaver::TZrvStoreSaver(std::function<bool()> write, unsigned delayMs)
    : write_(std::move(write)), timer_(delayMs, false) {
    timer_.onTimer = [this](TZrvTimer*) { flush(); };
    Live().push_back(this);
}

TZrvStoreSaver::~TZrvStoreSaver() {
    auto& live = Live();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

void TZrvStoreSaver::markChanged() {
    pending_ = true;
    // Armed by the first change only: later ones ride along with it.
    timer_.setEnabled(true);
}

bool TZrvStoreSaver::flush() {
    timer_.setEnabled(false);
    if (!pending_) return true;
    // Cleared before writing, so a change made by the write itself is kept.
    pending_ = false;
    bool ok = false;
    try {
        ok = write_ && write_();
    } catch (...) {
        LogInfo(ELogDomain::App, std::string("Store not saved: ") + CurrentExceptionText());
        ok = false;
    }
    if (!ok) markChanged(); // try again after another delay
    return ok;
}

void TZrvStoreSaver::FlushAll() {
    // A copy: a write may, in principle, create or destroy a saver.
    std::vector<TZrvStoreSaver*> savers = Live();
    for (TZrvStoreSaver* s : savers)
        if (std::find(Live().begin(), Live().end(), s) != Live().end()) s->flush();
}

} // namespace zrv
