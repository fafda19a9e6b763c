#pragma once
// Routes under /test/ that answer as a broken proxy or a hostile server would: redirects
// anywhere, cookies, bodies nested too deep or too large. For the tests of the client's
// defences only; the demo server never has them.
#include "support/fake_marketplace/fake_marketplace.h"

namespace fake_faults {

// GET/POST /test/redirect?to=&status=, GET /test/cookie, /test/deep?depth=,
// /test/huge?bytes=, /test/pull-page?items=.
void install(FakeMarketplace &market);

} // namespace fake_faults
