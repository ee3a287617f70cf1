// The custom events the account model announces for the arena live server, with their payloads.
// Every payload is a copy made on the connection's thread, valid only during the dispatch (on the
// main thread) and freed right after it.
//
//   event                   announced for                      payload
//   "arenainfo_update"      arena snapshot (1) with "battle"   const Ostrel::als_result_t*
//                           arena update (9) with "battle"     const std::string* (the JSON)
//   "battle_start"          update (9): the user fights,       null; just before that message's
//                           battle phase 0                     "arenainfo_update"
//   "switcharena_failed"    2                                  const Ostrel::als_result_t*
//   "joinqueue_ok"          3                                  null
//   "joinqueue_failed"      4; or the reconnection of          const Ostrel::als_result_t*
//                           JoinQueue failed                   (reconnection: 0, "als is disconnected.")
//   "leavequeue_ok"         5                                  null
//   "leavequeue_failed"     6                                  const Ostrel::als_result_t*
//   "upplayer_ok"           7                                  const Ostrel::als_result_t*
//   "upplayer_failed"       8                                  const Ostrel::als_result_t*
//   "battleresult_update"   10                                 const std::string*
//   "upplayer_update"       11                                 const Ostrel::als_support_t*
//   "comment_update"        12, once per comment, in order     const Ostrel::als_comment_t*
//
// "comment_ok" and "comment_failed" are listened for by the screens but never announced.
#pragma once

namespace account {

constexpr const char* kJoinQueueDisconnected = "als is disconnected.";

}  // namespace account
