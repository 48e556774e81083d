#pragma once
// The update engine: one pass brings the tester's bootloader, program and flash
// modules up to the image files' versions, automatically or on request, and
// hands back what it did.
//
// The thread that runs the session's jobs; passes on several sessions may run
// at once, each on its own thread.

#include "common/ImageSlot.h"
#include "common/JobSink.h"
#include "device/TesterSession.h"
#include "firmware/UpdateOutcome.h"
#include "firmware/UpdateRequest.h"

namespace tolvane {

// Sends what the request and the versions call for from images to the
// session's tester. A pass that finds no tester connected sends nothing and
// fails with UpdateFault::NoTester: the request was not taken.
// Before each flash module the folder (request.firmwareFolder) is scanned into images again, so a
// file damaged or replaced since the pass began is not sent.
UpdateOutcome RunUpdatePass(TesterSession& session, FirmwareImages& images, const UpdateRequest& request,
                            JobSink& sink);

// The same pass on images that several passes share at once, one per tester
// and thread: it only reads them, sending each module as the one scan before
// the passes took it (the folder is not scanned again; a file changed since
// then waits for the next run). Whoever scanned them must not touch them
// until every pass has returned.
UpdateOutcome RunUpdatePassOnSharedImages(TesterSession& session, const FirmwareImages& images,
                                          const UpdateRequest& request, JobSink& sink);

} // namespace tolvane
