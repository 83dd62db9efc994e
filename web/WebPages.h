#pragma once
// Addresses of the maker's pages. The host names of its two servers, one for the
// web panel and one for the link buttons, are profile settings so that the pages
// can move without a new build.
#include <string>

// "http://" + panel host + path.
std::string PanelPageAddress(const char* path);
// "http://" + link host + path.
std::string LinkPageAddress(const char* path);
