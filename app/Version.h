#pragma once
// The build's version (cmake/Version.cmake writes it at build time): the project version, plus
// git's word on the commit where it is not the tagged release, e.g. "1.0.0+g1a2b3c4".

// The version string, as --version, recordings and the packages show it.
const char* zundoVersion();
