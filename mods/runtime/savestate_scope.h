// mods/runtime/savestate_scope.h — the content scope of savestates and the
// plan fingerprints netplay peers compare: the frontend's boot asks for the
// scope and the session's fingerprint, the plan commits verify against it.
#pragma once

#include <string>

namespace QuorvalenV4 {

// The savestate content scope of the committed plan: empty when saves are
// shared with the unmodded game, else 64 lowercase hex digits.
bool mod_runtime_savestate_scope(std::string *scope, std::string *error);
// The fingerprint of the selection resolved afresh, empty unless the plan
// is valid and every resource verified (what a netplay peer can compare).
std::string mod_runtime_plan_fingerprint_portable();
// True offline or when this machine resolves the session's agreed plan.
bool mod_runtime_verify_session_plan_fp(std::string *error);
void mod_runtime_set_session_plan_fp(const std::string &fingerprint);
// Lowercase hexadecimal fingerprint agreed for the netplay session; empty offline.
std::string mod_runtime_session_plan_fp();

}  // namespace QuorvalenV4
