/*
 * Keeps one atomic, non-owning pointer for the whole program, so swapping needs no lock.
 */
#include "link/line_observer.h"

#include <atomic>

namespace {
std::atomic<LineObserver*> g_observer{nullptr};
}

LineObserver* SetLineObserver(LineObserver* observer) { return g_observer.exchange(observer); }

LineObserver* CurrentLineObserver() { return g_observer.load(); }
