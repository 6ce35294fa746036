#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tallyhold::update {

// The trusted comment every release is signed with, naming the version and
// the manifest platform key it is offered under. The form comes from
// release_comment_format.txt, which scripts/release.sh fills in the same way.
std::string release_comment(std::string_view version, std::string_view platform_key);

// The signature's trusted comment must name the offered version and the key
// the installer was chosen under; an installer given without platforms may
// name any of this build's keys. Otherwise a release signed for another
// version or system, passed off under a new manifest, could be installed.
// Throws UpdateError.
void check_release_comment(std::string_view trusted_comment, std::string_view version,
                           const std::vector<std::string>& platform_keys);

}  // namespace tallyhold::update
