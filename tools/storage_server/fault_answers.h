// The answers that injected faults give: made-up answers in place of the real one, and changes
// to how a real answer's body is sent.
#pragma once

#include "fault_injection.h"
#include "http_exchange.h"

namespace vexmoor::storage_server {

// Whether the fault answers in place of the handler (status, trickle, not_xml, xml_bomb,
// xml_external_entity, huge_multistatus, redirect_http, unauthorized).
bool replaces_answer(FaultAction action);

// The made-up answer of such a fault to `request`.
Response fault_answer(const Fault& fault, const Request& request);

// Applies short_body, long_body and slow_body to the handler's answer; other faults leave it.
void change_body(const Fault& fault, Response& response);

}  // namespace vexmoor::storage_server
