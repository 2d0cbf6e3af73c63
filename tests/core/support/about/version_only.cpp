// A library that only carries version information: it stands in for the
// host library, whose version the About dialog shows.
