#pragma once
// Every test of the engine starts from a clean engine: no table in the
// memory or temporary database and no open transaction left by the test
// before. Linking the clean-engine test support into a test program is
// enough; it puts itself in front of every test.

namespace kestrel::testing {

// Rolls back every session's open transaction and drops every table of
// the engine's memory and temporary databases that no cursor holds open.
void CleanEngine();

}  // namespace kestrel::testing
