#pragma once

// Files made by Debian's minisign 0.11 with a throwaway key pair (minisign -G -W), for the
// tests that need no minisign program: "hello" (5 bytes, no line end) signed prehashed
// (minisign -S -t "signed by minisign 0.11") and legacy (minisign -S -l -t "legacy by minisign 0.11").

#include "trust/MinisignText.h"

#include <string>

namespace minisignfixtures
{

/// minisign's own comment writes the key id without its leading zero.
inline const std::string publicKey = "untrusted comment: minisign public key 82EC5C343E2B9FD\n"
                                     "RWT9ueJDw8UuCO7aZrU1JTchCppMZ0VhuNbKBivFb/WUc+oMrQ+jYGqd\n";

inline const char* const keyId = "082EC5C343E2B9FD";

/// minisign 0.11 writes a zero checksum into a key without password.
inline const std::string secretKeyWithoutPassword =
    "untrusted comment: minisign encrypted secret key\n"
    "RWQAAEIyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA/bniQ8PFLgh/3DkHEjImClBcDlkyLUgr0XGQUWyWbGNddijo"
    "MSZlzu7aZrU1JTchCppMZ0VhuNbKBivFb/WUc+oMrQ+jYGqdAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=\n";

inline const std::string signedContent = "hello";

inline const std::string prehashedSignature =
    "untrusted comment: signature from minisign secret key\n"
    "RUT9ueJDw8UuCAvLJukBnCvqlkwwkrfalU3gU1IjAY9QgwGMOON3z3YZzvR2jHRhFWb3WZXulBGi53p7t69QsL71xjh+Q9GmdA8=\n"
    "trusted comment: signed by minisign 0.11\n"
    "gYqjr7HW3x/PGIUNJ/x3qy06P436DcuorQ5eBXJBhuHFvkTBEvlvUZ30mGZbZl8aMRWBBihiQ5bAPKlZC+kdCw==\n";

inline const std::string legacySignature =
    "untrusted comment: signature from minisign secret key\n"
    "RWT9ueJDw8UuCNhtuyhg90aWtH+QTtAOkeQqAY4FdQK8gFtxB8LFwpWDtd2nqJ3xaGmkAxOr3/K/2uY8aJnt+o3mADz5OlSOhgU=\n"
    "trusted comment: legacy by minisign 0.11\n"
    "aPASZeERdzqorvYww9ezIt8idaVEa0Z8t1xV2miaaTI9B0LsY6SDjECTwJK5WCncT/m8qlt2jrWu37MQk9mLCg==\n";

/// The file with one line replaced.
inline std::string withLine (const std::string& text, size_t index, const std::string& line)
{
    auto lines = MinisignText::linesOf (text);
    lines[index] = line;
    std::string result;

    for (auto& l : lines)
        result += l + "\n";

    return result;
}

} // namespace minisignfixtures
