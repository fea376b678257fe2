#pragma once

#include <functional>
#include <string>
#include <vector>

struct dirent;

// What the helper inherits from its unprivileged caller and must not hand on to the tools it runs
// as root. Each returns false with problem when it cannot be done.

// Opens /dev/null on each of the descriptors 0, 1 and 2 that the caller left closed. Called before
// the helper opens anything: its own folders and files would take those numbers, and a tool would
// then read its input from, or write its output into, the script or package it was given.
bool OpenStandardDescriptors(std::string& problem);

// Sets every signal to its default action and blocks none. Ignored signals and the blocked set
// survive exec: dpkg cannot wait for its own children while SIGCHLD is ignored, and a tool that
// ignores SIGHUP or SIGINT cannot be stopped as its author meant.
bool ResetSignals(std::string& problem);

// Closes every descriptor from 3 up: whatever the caller left open (a file, a socket, the end of
// a pipe) would otherwise reach dpkg, the maintainer scripts and the scripts the helper runs.
// Where close_range is missing (kernels before 5.9, or refused by a system call filter) the
// descriptors listed in /proc/self/fd are closed one by one.
bool CloseInheritedDescriptors(std::string& problem);

// The descriptors from 3 up that a listing of /proc/self/fd names, but own (the listing's own
// descriptor), read entry by entry with next, which acts as readdir does. False with problem
// when the listing cannot be read whole: the descriptors it did not name would stay open.
bool ListedDescriptors(const std::function<const dirent*()>& next, int own, std::vector<int>& listed,
                       std::string& problem);

// Sets the resource limits the tools rely on to values of their own: a caller's low file-size,
// descriptor, memory or processor-time limit would stop dpkg half-way through a package, an
// unlimited stack weakens the placement of the tools' memory, and a root tool's core file would
// hold what root read. A hard limit that the helper may not raise is the most it gets.
bool ResetResourceLimits(std::string& problem);
