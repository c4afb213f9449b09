#include <iostream>

#include "data/data.h"
#include "join/site_vcf.h"
#include "run/messages.h"

void data::readLikelihoodsMap() {
    std::cout << "Reading Likelihoods Map in [" << id << "]" << std::endl;
    site_vcf vcf;
    site_vcf_steps steps;
    steps.samplesRead = [](const site_vcf& v) { std::cout << "  * #inds = " << v.samples.size() << std::endl; };
    // A counter of the lines read, every thousand, rewritten in place.
    steps.lineRead = [](long line) {
        if (line > 1 && (line - 1) % 1000 == 0) std::cout << "\r" << line - 1 << std::flush;
    };
    if (fault f = readSiteVcf(id, "Likelihoods file", M, vcf, steps)) msg::fail(f);
    I = std::move(vcf.samples);
    males.assign(I.size(), false);
    contigs = std::move(vcf.contigs);
    std::cout << "\r  * #sites = " << M.size() << std::endl;
}
