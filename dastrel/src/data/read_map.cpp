/*
 * Loads the site map into sites, samples and contigs, which chunk reading and the writers depend
 * on.
 */
#include <iostream>

#include "data/data.h"
#include "join/site_vcf.h"
#include "run/messages.h"

void dastrel_run::readSiteMap(const char* file) {
    siteMapFile = file;
    std::cout << "Reading site map in [" << file << "]" << std::endl;
    site_vcf vcf;
    site_vcf_steps steps;
    steps.samplesRead = [](const site_vcf& v) { std::cout << "  * #inds=" << v.samples.size() << std::endl; };
    if (fault f = readSiteVcf(file, "Site map", sites, vcf, threads, steps)) msg::fail(f);
    samples = std::move(vcf.samples);
    contigs = std::move(vcf.contigs);
    std::cout << "  * #sites=" << sites.size() << std::endl;
}
