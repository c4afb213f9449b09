#include <iostream>

#include "data/data.h"
#include "join/site_vcf.h"
#include "run/messages.h"

void quorvel_run::readLikelihoods() {
    std::cout << "Reading Likelihoods Map in [" << likelihoodsFile << "]" << std::endl;
    site_vcf vcf;
    site_vcf_steps steps;
    steps.samplesRead = [](const site_vcf& v) { std::cout << "  * #inds = " << v.samples.size() << std::endl; };
    // A counter of the lines read, every thousand, rewritten in place.
    steps.lineRead = [](long line) {
        if (line > 1 && (line - 1) % 1000 == 0) std::cout << "\r" << line - 1 << std::flush;
    };
    // The genotype pass reads GL from every line, one column per sample.
    site_vcf_checks checks;
    checks.name = "Likelihoods VCF";
    checks.formatKey = "GL";
    if (fault f = readSiteVcf(likelihoodsFile, "Likelihoods file", sites, vcf, threads, steps, checks)) msg::fail(f);
    samples = std::move(vcf.samples);
    haploid.assign(samples.size(), false);
    contigs = std::move(vcf.contigs);
    std::cout << "\r  * #sites = " << sites.size() << std::endl;
}
