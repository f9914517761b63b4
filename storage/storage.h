// The storage layer's door: all that the program outside storage/ uses of it, in one
// include. The rest of storage/ serves these and the layer's own tests.
//  - the catalogue session (catalogue_session.h): the lock, the load at start, the save at
//    exit by its rules, and the French texts that tell what it did;
//  - the same session opened and loaded while the toolkit sets itself up
//    (catalogue_preload.h);
//  - the save of last resort over the session when the process ends early
//    (save_at_process_exit.h);
//  - the lock's holder, and what a later start and the running copy say to each other over
//    it (directory_lock.h, running_copy.h);
//  - the program's French lines on the standard error, safe in a signal handler
//    (standard_error.h).
//
// How storage tells a failure; every header under storage/ keeps to it:
//  - a call that reads, writes or looks at a file raises the program's own error, whose
//    failure code and French text say what went wrong (catalogue/errors.h): FileError,
//    NotRegularFileError, ForeignLinkError, OutOfMemoryError, ListInsertError; the save at
//    exit raises SessionKeptError or SessionLostError once the list had to go elsewhere.
//    Each declaration names what it raises.
//  - a bool or an optional returned is an answer both of whose values are normal (is there
//    a file, does the file end in a journal, could the owner be carried so that the rename
//    road may be taken), never a failure kept for the caller to raise later; where the
//    answer cannot be had, the declaration says which one is given, and it is the one that
//    loses nothing (a piece that cannot be read matches nothing, so a leftover is kept).
//    A read that fails while the session checks whether another program changed the file
//    raises: it is never taken for "unchanged".
//  - no errno is kept for later: an error number is returned only for the caller to raise
//    or act on at once; a FileLocation whose name could not be followed raises that failure
//    from each of its calls.
//  - a call that must not raise (noexcept: the lock's attempt, the exit hook's save, the
//    removal of a file made beside, a close aside) says what it does instead: the lock's
//    outcome is its state, the exit hook's is its report.
//  - errors are caught only where a road ends: in the save at exit (a write that failed
//    becomes the session's list kept beside), in the exit hook and the signals' save (a
//    report), in the scan of leftovers at start (a leftover that cannot be moved stays).
//
// Where a check on the file goes: a check of what the file itself is (a regular file, no
// link in its place, an open that cannot block, its status) goes in OpenRegularAt
// (posix_io.h), through which every read and write of the catalogue opens it
// (FileLocation::Open). The other checks belong to the step they guard: the links on the
// name's way in the FileLocation constructor (file_location.cpp, foreign_link.h), how a
// new content may replace the file (its other names, its owner and attributes, the folder's
// protection, the space) in FileLocation::Replace, what the session may write at exit in
// CatalogueSession::SaveAtExit.
#pragma once

#include "storage/catalogue_preload.h"
#include "storage/catalogue_session.h"
#include "storage/directory_lock.h"
#include "storage/running_copy.h"
#include "storage/save_at_process_exit.h"
#include "storage/standard_error.h"
