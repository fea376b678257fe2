#pragma once

#include <boost/shared_ptr.hpp>

namespace corvanti { namespace Core { class WorkLoop; } }

namespace corvanti { namespace IO { namespace LoopReaper {

// Takes a terminated loop whose worker could not be joined because the loop's own last
// operation stopped it. Such workers are joined at the next Reap, and at the latest when the
// process exits (before the TLS library's own clean-up runs), so no thread is left detached.
void Add(const boost::shared_ptr<Core::WorkLoop>& loop);

// Joins the workers of every loop added so far. Must not run on one of those workers.
void Reap();

} } }
