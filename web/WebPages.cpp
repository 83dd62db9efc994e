/*
 * Joins a host from the profile and a path, read afresh on each call.
 */
#include "web/WebPages.h"
#include "settings/Profile.h"

std::string PanelPageAddress(const char* path)
{
    // No slash is added, so path must begin with one.
    return "http://" + profile::Get(profile::kPanelHost) + path;
}

std::string LinkPageAddress(const char* path)
{
    return "http://" + profile::Get(profile::kLinkHost) + path;
}
