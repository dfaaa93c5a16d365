// libsecret's own header, for the code that calls it: with the D-Bus object paths of a search
// (secret-paths.h), which are among the API libsecret marks as subject to change; that part has
// stayed as it is since libsecret 0.2.
#pragma once

#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>
