/*
 * Defines the single global settings object, which starts from its in-class defaults.
 */
#include "model/site_settings.h"

namespace quill {
SiteSettings g_site;
}
