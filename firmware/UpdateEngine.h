#pragma once
// The update engine: one pass brings the tester's bootloader, program and flash
// modules up to the image files' versions, automatically or on request, and
// hands back what it did.
//
// The thread that runs the session's jobs.

#include "common/ImageSlot.h"
#include "common/JobSink.h"
#include "device/TesterSession.h"
#include "firmware/UpdateOutcome.h"
#include "firmware/UpdateRequest.h"

namespace tolvane {

// Sends what the request and the versions call for from images to the
// session's tester. A pass that finds no tester connected sends nothing and
// fails with UpdateFault::NoTester: the request was not taken.
UpdateOutcome RunUpdatePass(TesterSession& session, FirmwareImages& images, const UpdateRequest& request,
                            JobSink& sink);

} // namespace tolvane
