// A shared library that stands in for a codec library the system lacks or
// has in another version: it opens, but holds none of the codec's functions.
extern "C" int StandInLibraryVersion() { return 1; }
