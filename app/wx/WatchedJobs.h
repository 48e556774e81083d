#pragma once
// The window's worker runs its jobs through these wrappers, which tell the
// window's JobNews when an update pass or a log job runs and what it did.
// With the product's jobs the outcomes come along; a table of other jobs
// (the tests' recorders) is wrapped for the activity alone.
//
// The tables are built on the window thread before the worker starts; the
// jobs run on the worker.

#include "app/ServiceCycle.h"
#include "service/ServiceRun.h"
#include "app/wx/JobNews.h"

namespace tolvane::wx {

// The product's jobs on service (which outlives the table), their outcomes told to news.
ServiceJobs WatchedProductJobs(ServiceRun& service, JobNews& news);

// jobs wrapped so news knows when a pass or a log job runs; no outcomes.
ServiceJobs WatchedJobs(const ServiceJobs& jobs, JobNews& news);

} // namespace tolvane::wx
