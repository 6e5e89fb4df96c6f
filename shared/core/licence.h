#pragma once
// The licence both programs and both companions are released under, as --version and the About boxes
// name it. The full text is the LICENSE file at the top of the source tree, installed as the package's
// copyright file.
namespace tvcore {

inline constexpr char kLicenceName[] = "MIT";
inline constexpr char kLicenceLine[] = "Released under the MIT licence.";

} // namespace tvcore
