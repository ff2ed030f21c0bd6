// Loads the installed glossapack through the installed glossa catalog and
// checks what it registered.
#include <glossa/package_loader.h>
#include <glossa/vx_locale_catalog.h>

#include <iostream>
#include <string>

int main()
{
    std::string error;
    // On failure, load_package leaves its reason in error; it is printed and the process exits 1
    // before the catalog is read.
    if (!glossa::load_package(GLOSSAPACK_PACKAGE, error)) {
        std::cout << "glossapack consumer FAILED: " << error << std::endl;
        return 1;
    }
    const vx_locale_catalog& catalog = *vx_locale_catalog::GetInstance();
    const vx_locale_storage* af = catalog.find("af_ZA");
    // Passes only if 136 locales were registered and af_ZA is found under the full name
    // af_ZA.CP1252.
    const bool ok = catalog.count() == 136 && af != nullptr && vx_locale_catalog::name_of(*af) == "af_ZA.CP1252";
    std::cout << (ok ? "glossapack consumer ok: " : "glossapack consumer FAILED: ") << catalog.count() << " locales"
              << std::endl;
    return ok ? 0 : 1;
}
