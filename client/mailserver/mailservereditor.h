// The mail server editor (TForm18, "Mailserver"): one entry of the in-memory mail servers.
#pragma once

#include "client/context/context.h"

namespace vx::client {

// Edits ctx.konfig.MailServer[index], or a new entry for index -1; with `duplicate` the result
// is appended instead of overwriting. True when accepted and the list was changed; nothing in
// the list changes before that. The caller refreshes the mail servers view.
bool EditMailServer(ClientContext& ctx, int index, bool duplicate);

}  // namespace vx::client
