/*
 * Defines the logging category that the stream templates write to.
 */
#include "core/data/repo_streams.h"

Q_LOGGING_CATEGORY(lcRepoStreams, "norvale.data.repostreams")
